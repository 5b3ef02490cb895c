{{define "title"}}Dashboard &middot; solvia{{end}}
{{define "nav-dashboard"}}page{{end}}
{{define "content"}}
<h1>Dashboard</h1>
<ul class="cards" aria-label="Records">
  <li><a class="card" href="/teachers"><span class="figure">{{.NumOfTeachers}}</span> <span class="label">Teachers</span></a></li>
  <li><a class="card" href="/subjects"><span class="figure">{{.NumOfSubjects}}</span> <span class="label">Subjects</span></a></li>
  <li><a class="card" href="/classes"><span class="figure">{{.NumOfClasses}}</span> <span class="label">Classes</span></a></li>
  <li><a class="card" href="/activities"><span class="figure">{{.NumOfActivities}}</span> <span class="label">Activities</span></a></li>
</ul>
<link rel="stylesheet" href="/cover.css">
<section class="panel" aria-labelledby="covers-title">
  <div class="page-head">
    <h2 id="covers-title">Covers today</h2>
    <a class="button secondary" href="/cover/{{.Covers.Date}}">Arrange covers</a>
  </div>
  {{if .Covers.Rows}}<div class="table-wrap">{{template "cover-sheet" .Covers}}</div>{{else}}<p class="empty">No teacher is marked absent today.</p>{{end}}
</section>
<section class="panel" aria-labelledby="issues-title">
  <div class="page-head">
    <h2 id="issues-title">Issues <span class="count">{{len .Issues}}</span></h2>
    <form method="get" action="/" class="actions">
      <input type="hidden" name="reload_issues" value="true">
      <button type="submit" class="secondary">Recompute hours and check again</button>
    </form>
  </div>
  {{with .Issues}}
  <div class="table-wrap">
  <table class="cards-narrow" data-sortable>
    <thead><tr><th scope="col">Issue</th><th scope="col">Teacher</th><th scope="col">Type</th><th scope="col">Reported</th></tr></thead>
    <tbody>
    {{range .}}
      <tr>
        <td class="card-name">{{if .Link}}<a href="{{.Link}}">{{.Description}}</a>{{else}}{{.Description}}{{end}}</td>
        <td data-label="Teacher">{{if .Teacher.ID}}<a href="/teachers/{{.Teacher.ID}}">{{.Teacher.Surname}} {{.Teacher.Name}}</a>{{else}}<span class="hint">&ndash;</span>{{end}}</td>
        <td data-label="Type">{{.Kind}}</td>
        <td data-label="Reported">{{if .Reported}}Yes{{else}}No{{end}}</td>
      </tr>
    {{end}}
    </tbody>
  </table>
  </div>
  {{else}}
  <p class="empty">No open issues.</p>
  {{end}}
</section>
{{end}}
