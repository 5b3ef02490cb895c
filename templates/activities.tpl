{{define "title"}}Activities &middot; solvia{{end}}
{{define "nav-activities"}}page{{end}}
{{define "content"}}
{{template "notice" .Notice}}
<div class="page-head">
  <h1>Activities <span class="count" data-count-for="activities-table">{{len .Activities}}</span></h1>
  <div class="actions"><a class="button secondary" href="/export/activities.csv" download>Export</a> <a class="button" href="/activities/add">Add activity</a></div>
</div>
<section class="panel">
  {{with .Activities}}
  <div class="filter" hidden>
    <label for="activities-filter">Filter</label>
    <input id="activities-filter" type="search" data-filter="activities-table" placeholder="Class, subject or teacher" hidden>
  </div>
  <div class="table-wrap">
  <table id="activities-table" class="cards-narrow" data-sortable data-confirm="Delete the activity &ldquo;{name}&rdquo;?">
    <thead><tr><th scope="col">Activity</th><th scope="col">Class</th><th scope="col">Subject</th><th scope="col">Teacher</th><th scope="col" class="num">Hours</th><th scope="col" data-nosort><span class="visually-hidden">Actions</span></th></tr></thead>
    <tbody>
    {{- /* One row per activity, the cells' end tags left out: the list is the page's bulk. The
           row's name opens the activity; the delete control asks with the table's question. */}}
    {{- range .}}
<tr><td class="card-name"><a href="/activities/{{.ID}}/update">{{if .Name}}{{.Name}}{{else}}Activity {{.ID}}{{end}}</a>
{{- if .Class.ID}}<td><a href="/classes/{{.Class.ID}}">{{.Class.Name}}</a>{{else}}<td>{{end}}
{{- if .Subject.ID}}<td><a href="/subjects/{{.Subject.ID}}">{{.Subject.Name}}</a>{{else}}<td>{{end}}
{{- if .Teacher.ID}}<td><a href="/teachers/{{.Teacher.ID}}">{{.Teacher.Surname}} {{.Teacher.Name}}</a>{{else}}<td><span class="hint">No teacher</span>{{end -}}
<td class="num">{{.Hours}}<td class="row-actions"><a class="button small danger" href="/activities/{{.ID}}/delete" data-delete>Delete</a></tr>
    {{- end}}
    </tbody>
  </table>
  </div>
  {{else}}
  <p class="empty">No activities yet. An activity is one teacher teaching one subject in one class for some weekly hours. <a href="/activities/add">Add the first one</a>.</p>
  {{end}}
</section>
{{template "import" "activities"}}
{{end}}
