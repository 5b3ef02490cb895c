{{define "title"}}Class {{.Class.Name}} &middot; solvia{{end}}
{{define "nav-classes"}}page{{end}}
{{define "content"}}
<p class="breadcrumb"><a href="/classes">Classes</a></p>
<div class="page-head">
  <h1>Class {{.Class.Name}}</h1>
  <div class="actions">
    {{if .InTimetable}}<a class="button secondary" href="/timetable/classes/{{.Class.ID}}">Timetable</a>{{else}}<span class="hint">Not in the latest timetable. <a href="/timetable">Generate one</a></span>{{end}}
    <a class="button secondary" href="/print/classes/{{.Class.ID}}">Class sheet</a>
    <a class="button secondary" href="/classes/{{.Class.ID}}/update">Edit</a>
    <button type="button" class="danger" data-delete="/classes/{{.Class.ID}}/delete" data-confirm="Delete the class &ldquo;{{.Class.Name}}&rdquo;?">Delete</button>
  </div>
</div>
<section class="panel" aria-labelledby="class-roles">
  <h2 id="class-roles">Roles</h2>
  <dl class="details">
    <dt>Coordinator</dt>
    <dd>{{with .Class.Coordinator}}{{if .ID}}<a href="/teachers/{{.ID}}">{{.Name}} {{.Surname}}</a>{{else}}<span class="hint">Not assigned</span>{{end}}{{end}}</dd>
    <dt>Minute-taker</dt>
    <dd>{{with .Class.Minuter}}{{if .ID}}<a href="/teachers/{{.ID}}">{{.Name}} {{.Surname}}</a>{{else}}<span class="hint">Not assigned</span>{{end}}{{end}}</dd>
  </dl>
</section>
<section class="panel" aria-labelledby="class-teachers">
  <h2 id="class-teachers">Teachers <span class="count">{{len .Teachers}}</span></h2>
  {{with .Teachers}}
  <div class="table-wrap">
  <table data-sortable>
    <thead><tr><th scope="col">Surname</th><th scope="col">Name</th><th scope="col">Subjects</th></tr></thead>
    <tbody>
    {{range .}}
      <tr>
        <td><a href="/teachers/{{.ID}}">{{.Surname}}</a></td>
        <td>{{.Name}}</td>
        <td>{{if .Subjects}}<ul class="tags">{{range .Subjects}}<li><a href="/subjects/{{.ID}}">{{.Name}}</a></li>{{end}}</ul>{{end}}</td>
      </tr>
    {{end}}
    </tbody>
  </table>
  </div>
  {{else}}
  <p class="empty">No teacher is linked to this class yet. Teachers are linked by their activities and roles.</p>
  {{end}}
</section>
{{end}}
