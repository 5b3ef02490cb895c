{{define "title"}}{{.Subject.Name}} &middot; Subjects &middot; solvia{{end}}
{{define "nav-subjects"}}page{{end}}
{{define "content"}}
<p class="breadcrumb"><a href="/subjects">Subjects</a></p>
{{template "notice" .Notice}}
<div class="page-head">
  <h1>{{.Subject.Name}}</h1>
  <div class="actions">
    <a class="button secondary" href="/subjects/{{.Subject.ID}}/update">Edit</a>
    <a class="button danger" href="/subjects/{{.Subject.ID}}/delete" data-delete="/subjects/{{.Subject.ID}}/delete" data-confirm="Delete the subject &ldquo;{{.Subject.Name}}&rdquo;?">Delete</a>
  </div>
</div>
<section class="panel" aria-labelledby="subject-teachers">
  <h2 id="subject-teachers">Teachers <span class="count">{{len .Teachers}}</span></h2>
  {{with .Teachers}}
  <div class="table-wrap">
  <table data-sortable>
    <thead><tr><th scope="col">Surname</th><th scope="col">Name</th><th scope="col">E-mail</th></tr></thead>
    <tbody>
    {{range .}}
      <tr><td><a href="/teachers/{{.ID}}">{{.Surname}}</a></td><td>{{.Name}}</td><td>{{.Email}}</td></tr>
    {{end}}
    </tbody>
  </table>
  </div>
  {{else}}
  <p class="empty">No teacher teaches this subject yet. Teachers are linked by their activities.</p>
  {{end}}
</section>
{{end}}
