{{define "title"}}{{.Teacher.Name}} {{.Teacher.Surname}} &middot; solvia{{end}}
{{define "content"}}
{{$t := .Teacher}}
<h1>{{$t.Name}} {{$t.Surname}}</h1>
<section class="panel">
  <dl>
    <dt>User name</dt><dd>{{$t.Username}}</dd>
    <dt>E-mail</dt><dd>{{$t.Email}}</dd>
    <dt>Telephone</dt><dd>{{$t.TelephoneNumber}}</dd>
    <dt>Hours</dt><dd>{{$t.CurrHours}} of {{$t.Hours}}</dd>
  </dl>
  <p><a href="/teachers/{{$t.ID}}/update">Edit</a></p>
</section>
<section class="panel">
  <h2>Activities</h2>
  {{with .Activities}}
  <ul>{{range .}}<li>{{.Name}} ({{.Hours}}h)</li>{{end}}</ul>
  {{else}}
  <p class="hint">No activities.</p>
  {{end}}
</section>
<section class="panel">
  <h2>Classes</h2>
  {{with .Classes}}
  <ul>{{range .}}<li><a href="/classes/{{.ID}}">{{.Name}}</a></li>{{end}}</ul>
  {{else}}
  <p class="hint">No classes.</p>
  {{end}}
</section>
<section class="panel">
  <h2>Subjects</h2>
  {{with .Subjects}}
  <ul>{{range .}}<li><a href="/subjects/{{.ID}}">{{.Name}}</a></li>{{end}}</ul>
  {{else}}
  <p class="hint">No subjects.</p>
  {{end}}
</section>
<section class="panel">
  <h2>Roles</h2>
  {{$coordinated := $t.IsCoordinator}}{{$minuted := $t.IsMinuter}}
  {{if or $coordinated $minuted}}
  <ul>
    {{range $coordinated}}<li>Coordinator of {{.Name}}</li>{{end}}
    {{range $minuted}}<li>Minute-taker of {{.Name}}</li>{{end}}
  </ul>
  {{else}}
  <p class="hint">No coordinator or minute-taker role.</p>
  {{end}}
</section>
{{end}}
