{{define "title"}}Teachers &middot; solvia{{end}}
{{define "nav-teachers"}}page{{end}}
{{define "content"}}
{{template "notice" .Notice}}
<div class="page-head">
  <h1>Teachers <span class="count" data-count-for="teachers-table">{{len .Teachers}}</span></h1>
  <div class="actions"><a class="button secondary" href="/export/teachers.csv" download>Export</a> <a class="button" href="/teachers/add">Add teacher</a></div>
</div>
<section class="panel">
  {{with .Teachers}}
  <div class="filter" hidden>
    <label for="teachers-filter">Filter</label>
    <input id="teachers-filter" type="search" data-filter="teachers-table" placeholder="Name, class or subject" hidden>
  </div>
  <div class="table-wrap">
  <table id="teachers-table" class="cards-narrow" data-sortable data-confirm="Delete the teacher {name}? Their activities stay and keep naming them.">
    <thead><tr><th scope="col">Surname</th><th scope="col">Name</th><th scope="col">Username</th><th scope="col">Workload</th><th scope="col">Classes</th><th scope="col">Subjects</th><th scope="col" data-nosort><span class="visually-hidden">Actions</span></th></tr></thead>
    <tbody>
    {{- /* One row per teacher, the cells' end tags left out: the list is the page's bulk. The
           surname opens the teacher's page (and its Edit); the delete control asks with the
           table's question. */}}
    {{- range .}}
<tr><td class="card-name"><a href="/teachers/{{.ID}}">{{.Surname}}</a><td class="card-name">{{.Name}}<td>{{.Username}}<td class="card-load">{{template "workload" .}}
{{- if .Classes}}<td><ul class="tags">{{range .Classes}}<li><a href="/classes/{{.ID}}">{{.Name}}</a>{{end}}</ul>{{else}}<td>{{end}}
{{- if .Subjects}}<td><ul class="tags">{{range .Subjects}}<li><a href="/subjects/{{.ID}}">{{.Name}}</a>{{end}}</ul>{{else}}<td>{{end -}}
<td class="row-actions"><a class="button small danger" href="/teachers/{{.ID}}/delete" data-delete>Delete</a></tr>
    {{- end}}
    </tbody>
  </table>
  </div>
  <p class="hint">Workload: the hours of the teacher's activities against the weekly hours of the contract.</p>
  {{else}}
  <p class="empty">No teachers yet. <a href="/teachers/add">Add one</a> or import them from a CSV file below.</p>
  {{end}}
</section>
{{template "import" "teachers"}}
{{end}}
