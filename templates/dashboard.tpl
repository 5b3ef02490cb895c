{{define "title"}}{{t "Dashboard"}} &middot; solvia{{end}}
{{define "nav-dashboard"}}page{{end}}
{{define "content"}}
<h1>{{t "Dashboard"}}</h1>
{{template "record-cards" .}}
<link rel="stylesheet" href="/cover.css">
<section class="panel" aria-labelledby="covers-title">
  <div class="page-head">
    <h2 id="covers-title">{{t "Covers today"}}</h2>
    <a class="button secondary" href="/cover/{{.Covers.Date}}">{{t "Arrange covers"}}</a>
  </div>
  {{if .Covers.Rows}}<div class="table-wrap">{{template "cover-sheet" .Covers}}</div>{{else}}<p class="empty">{{t "No teacher is marked absent today."}}</p>{{end}}
</section>
<section class="panel" aria-labelledby="issues-title">
  <div class="page-head">
    <h2 id="issues-title">{{t "Issues"}} <span class="count">{{len .Issues}}</span></h2>
    <form method="get" action="/" class="actions">
      <input type="hidden" name="reload_issues" value="true">
      <button type="submit" class="secondary">{{t "Recompute hours and check again"}}</button>
    </form>
  </div>
  {{with .Issues}}
  <div class="table-wrap">
  <table class="cards-narrow" data-sortable>
    <thead><tr><th scope="col">{{t "Issue"}}</th><th scope="col">{{t "Teacher"}}</th><th scope="col">{{t "Type"}}</th><th scope="col">{{t "Reported"}}</th></tr></thead>
    <tbody>
    {{range .}}
      <tr>
        <td class="card-name">{{if .Link}}<a href="{{.Link}}">{{.Description}}</a>{{else}}{{.Description}}{{end}}</td>
        <td data-label="{{t "Teacher"}}">{{if .Teacher.ID}}<a href="/teachers/{{.Teacher.ID}}">{{.Teacher.Surname}} {{.Teacher.Name}}</a>{{else}}<span class="hint">&ndash;</span>{{end}}</td>
        <td data-label="{{t "Type"}}">{{.Kind}}</td>
        <td data-label="{{t "Reported"}}">{{if .Reported}}{{t "Yes"}}{{else}}{{t "No"}}{{end}}</td>
      </tr>
    {{end}}
    </tbody>
  </table>
  </div>
  {{else}}
  <p class="empty">{{t "No open issues."}}</p>
  {{end}}
</section>
{{end}}
