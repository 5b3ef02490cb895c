{{define "title"}}Classes &middot; solvia{{end}}
{{define "nav-classes"}}page{{end}}
{{define "content"}}
{{template "notice" .Notice}}
<div class="page-head">
  <h1>Classes <span class="count" data-count-for="classes-table">{{len .Classes}}</span></h1>
  <div class="actions"><a class="button secondary" href="/export/classes.csv" download>Export</a> <a class="button" href="/classes/add">Add class</a></div>
</div>
<section class="panel">
  {{with .Classes}}
  <div class="filter" hidden>
    <label for="classes-filter">Filter</label>
    <input id="classes-filter" type="search" data-filter="classes-table" placeholder="Class or teacher" hidden>
  </div>
  <div class="table-wrap">
  <table id="classes-table" class="cards-narrow" data-sortable>
    <thead><tr><th scope="col">Class</th><th scope="col">Teachers</th><th scope="col" data-nosort><span class="visually-hidden">Actions</span></th></tr></thead>
    <tbody>
    {{range .}}
      <tr>
        <td class="card-name"><a href="/classes/{{.ID}}">{{.Name}}</a></td>
        <td data-label="Teachers">{{if .Teachers}}<ul class="tags">{{range .Teachers}}<li><a href="/teachers/{{.ID}}">{{.Surname}} {{.Name}}</a></li>{{end}}</ul>{{end}}</td>
        <td class="row-actions">
          <a class="button small secondary" href="/classes/{{.ID}}/update">Edit</a>
          <a class="button small danger" href="/classes/{{.ID}}/delete" data-delete="/classes/{{.ID}}/delete" data-confirm="Delete the class &ldquo;{{.Name}}&rdquo;?">Delete</a>
        </td>
      </tr>
    {{end}}
    </tbody>
  </table>
  </div>
  {{else}}
  <p class="empty">No classes yet. <a href="/classes/add">Add one</a> or import them from a CSV file below.</p>
  {{end}}
</section>
{{template "import" "classes"}}
{{end}}
