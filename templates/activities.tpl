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
  <table id="activities-table" class="cards-narrow" data-sortable>
    <thead><tr><th scope="col">Activity</th><th scope="col">Class</th><th scope="col">Subject</th><th scope="col">Teacher</th><th scope="col" class="num">Hours</th><th scope="col" data-nosort><span class="visually-hidden">Actions</span></th></tr></thead>
    <tbody>
    {{range .}}
      <tr>
        <td class="card-name"><a href="/activities/{{.ID}}/update">{{if .Name}}{{.Name}}{{else}}Activity {{.ID}}{{end}}</a></td>
        <td data-label="Class">{{if .Class.ID}}<a href="/classes/{{.Class.ID}}">{{.Class.Name}}</a>{{end}}</td>
        <td data-label="Subject">{{if .Subject.ID}}<a href="/subjects/{{.Subject.ID}}">{{.Subject.Name}}</a>{{end}}</td>
        <td data-label="Teacher">{{if .Teacher.ID}}<a href="/teachers/{{.Teacher.ID}}">{{.Teacher.Surname}} {{.Teacher.Name}}</a>{{else}}<span class="hint">No teacher</span>{{end}}</td>
        <td class="num" data-label="Hours" data-sort-value="{{.Hours}}">{{.Hours}}</td>
        <td class="row-actions">
          <a class="button small secondary" href="/activities/{{.ID}}/update">Edit</a>
          <a class="button small danger" href="/activities/{{.ID}}/delete" data-delete="/activities/{{.ID}}/delete" data-confirm="Delete the activity &ldquo;{{.Name}}&rdquo;?">Delete</a>
        </td>
      </tr>
    {{end}}
    </tbody>
  </table>
  </div>
  {{else}}
  <p class="empty">No activities yet. An activity is one teacher teaching one subject in one class for some weekly hours. <a href="/activities/add">Add the first one</a>.</p>
  {{end}}
</section>
{{template "import" "activities"}}
{{end}}
