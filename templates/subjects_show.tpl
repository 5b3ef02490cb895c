{{define "title"}}{{.Subject.Name}} &middot; {{t "Subjects"}} &middot; solvia{{end}}
{{define "nav-subjects"}}page{{end}}
{{define "content"}}
<p class="breadcrumb"><a href="/subjects">{{t "Subjects"}}</a></p>
{{template "notice" .Notice}}
<div class="page-head">
  <h1>{{.Subject.Name}}</h1>
  <div class="actions">
    <a class="button secondary" href="/subjects/{{.Subject.ID}}/update">{{t "Edit"}}</a>
    <a class="button danger" href="/subjects/{{.Subject.ID}}/delete" data-delete="/subjects/{{.Subject.ID}}/delete" data-confirm="{{t "Delete the subject “{1}”?" .Subject.Name}}">{{t "Delete"}}</a>
  </div>
</div>
<section class="panel" aria-labelledby="subject-teachers">
  <h2 id="subject-teachers">{{t "Teachers"}} <span class="count">{{len .Teachers}}</span></h2>
  {{with .Teachers}}
  <div class="table-wrap">
  <table data-sortable>
    <thead><tr><th scope="col">{{t "Surname"}}</th><th scope="col">{{t "Name"}}</th><th scope="col">{{t "E-mail"}}</th></tr></thead>
    <tbody>
    {{range .}}
      <tr><td><a href="/teachers/{{.ID}}">{{.Surname}}</a></td><td>{{.Name}}</td><td>{{.Email}}</td></tr>
    {{end}}
    </tbody>
  </table>
  </div>
  {{else}}
  <p class="empty">{{t "No teacher teaches this subject yet. Teachers are linked by their activities."}}</p>
  {{end}}
</section>
{{end}}
