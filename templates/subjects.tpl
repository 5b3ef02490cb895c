{{define "title"}}Subjects &middot; solvia{{end}}
{{define "nav-subjects"}}page{{end}}
{{define "content"}}
{{template "notice" .Notice}}
<div class="page-head">
  <h1>Subjects <span class="count" data-count-for="subjects-table">{{len .Subjects}}</span></h1>
  <div class="actions"><a class="button secondary" href="/export/subjects.csv" download>Export</a> <a class="button" href="/subjects/add">Add subject</a></div>
</div>
<section class="panel">
  {{with .Subjects}}
  <div class="filter" hidden>
    <label for="subjects-filter">Filter</label>
    <input id="subjects-filter" type="search" data-filter="subjects-table" placeholder="Name or teacher" hidden>
  </div>
  <div class="table-wrap">
  <table id="subjects-table" class="cards-narrow" data-sortable>
    <thead><tr><th scope="col">Subject</th><th scope="col">Teachers</th><th scope="col" data-nosort><span class="visually-hidden">Actions</span></th></tr></thead>
    <tbody>
    {{range .}}
      <tr>
        <td class="card-name"><a href="/subjects/{{.ID}}">{{.Name}}</a></td>
        <td data-label="Teachers">{{if .Teachers}}<ul class="tags">{{range .Teachers}}<li><a href="/teachers/{{.ID}}">{{.Surname}} {{.Name}}</a></li>{{end}}</ul>{{end}}</td>
        <td class="row-actions">
          <a class="button small secondary" href="/subjects/{{.ID}}/update">Edit</a>
          <a class="button small danger" href="/subjects/{{.ID}}/delete" data-delete="/subjects/{{.ID}}/delete" data-confirm="Delete the subject &ldquo;{{.Name}}&rdquo;?">Delete</a>
        </td>
      </tr>
    {{end}}
    </tbody>
  </table>
  </div>
  {{else}}
  <p class="empty">No subjects yet. <a href="/subjects/add">Add one</a> or import them from a CSV file below.</p>
  {{end}}
</section>
{{template "import" "subjects"}}
{{end}}
