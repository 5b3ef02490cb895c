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
  <table id="teachers-table" class="cards-narrow" data-sortable>
    <thead><tr><th scope="col">Surname</th><th scope="col">Name</th><th scope="col">Username</th><th scope="col">Workload</th><th scope="col">Classes</th><th scope="col">Subjects</th><th scope="col" data-nosort><span class="visually-hidden">Actions</span></th></tr></thead>
    <tbody>
    {{range .}}
      <tr>
        <td class="card-name"><a href="/teachers/{{.ID}}">{{.Surname}}</a></td>
        <td class="card-name">{{.Name}}</td>
        <td data-label="User name">{{.Username}}</td>
        <td class="card-load" data-sort-value="{{.CurrHours}}">{{template "workload" .}}</td>
        <td data-label="Classes">{{if .Classes}}<ul class="tags">{{range .Classes}}<li><a href="/classes/{{.ID}}">{{.Name}}</a></li>{{end}}</ul>{{end}}</td>
        <td data-label="Subjects">{{if .Subjects}}<ul class="tags">{{range .Subjects}}<li><a href="/subjects/{{.ID}}">{{.Name}}</a></li>{{end}}</ul>{{end}}</td>
        <td class="row-actions">
          <a class="button small secondary" href="/teachers/{{.ID}}/update">Edit</a>
          <a class="button small danger" href="/teachers/{{.ID}}/delete" data-delete="/teachers/{{.ID}}/delete" data-confirm="Delete the teacher {{.Surname}} {{.Name}}? Their activities stay and keep naming them.">Delete</a>
        </td>
      </tr>
    {{end}}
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
