{{define "title"}}Import a FET file &middot; solvia{{end}}
{{define "nav-timetable"}}page{{end}}
{{define "content"}}
<h1>Import a FET file</h1>
{{with .Notice}}<p class="alert error" role="alert">{{.}}</p>{{end}}
{{if .Preview}}
<section class="panel" aria-labelledby="preview-title">
  <h2 id="preview-title">{{.FileName}}: {{.Institution}}</h2>
  <p>{{.Teachers}} teachers, {{.Classes}} classes, {{.Subjects}} subjects, {{.Activities}} activities.
    The file's week, its rules and its teachers' availability replace solvia's; a rule the file
    does not have is switched off.</p>
  <p>{{len .Days}} days: {{range $i, $d := .Days}}{{if $i}}, {{end}}{{$d}}{{end}}.</p>
  <p>{{len .Periods}} periods a day: {{range $i, $p := .Periods}}{{if $i}}, {{end}}{{$p}}{{end}}.</p>

  <h3>How it maps</h3>
  <div class="table-wrap">
  <table class="import-mapped">
    <thead><tr><th scope="col">In the file</th><th scope="col">In solvia</th></tr></thead>
    <tbody>{{range .Mapped}}<tr><td>{{.What}}</td><td>{{.How}}</td></tr>{{end}}</tbody>
  </table>
  </div>
  {{with .Rules}}
  <h3>Rules taken</h3>
  <ul>{{range .}}<li>{{.What}} ({{.How}})</li>{{end}}</ul>
  {{end}}
  {{with .Availability}}
  <h3>Teachers' availability</h3>
  <div class="table-wrap">
  <table class="import-availability">
    <thead><tr><th scope="col">Teacher</th><th scope="col">Unavailable periods</th><th scope="col">Most days a week</th></tr></thead>
    <tbody>{{range .}}<tr><td>{{.Teacher}}</td><td>{{.Unavailable}}</td><td>{{if .MaxDays}}{{.MaxDays}}{{else}}any{{end}}</td></tr>{{end}}</tbody>
  </table>
  </div>
  {{end}}

  <h3>Left out</h3>
  {{with .LeftOut}}
  <div class="table-wrap">
  <table class="import-left-out">
    <thead><tr><th scope="col">In the file</th><th scope="col">Why it is left out</th></tr></thead>
    <tbody>{{range .}}<tr><td>{{.What}}</td><td>{{.How}}</td></tr>{{end}}</tbody>
  </table>
  </div>
  {{else}}<p>Nothing.</p>{{end}}

  <h3>Already there by name</h3>
  <p>These are used as they are, not created again.</p>
  <ul class="import-existing">
    <li>Teachers: {{range $i, $n := .ExistingTeachers}}{{if $i}}, {{end}}{{$n}}{{else}}none{{end}}</li>
    <li>Classes: {{range $i, $n := .ExistingClasses}}{{if $i}}, {{end}}{{$n}}{{else}}none{{end}}</li>
    <li>Subjects: {{range $i, $n := .ExistingSubjects}}{{if $i}}, {{end}}{{$n}}{{else}}none{{end}}</li>
  </ul>

  <h3>Activities</h3>
  <div class="table-wrap">
  <table class="import-activities">
    <caption>{{if .MoreActivities}}The first {{len .Sample}} of {{.Activities}} activities{{else}}{{.Activities}} activities{{end}}</caption>
    <thead><tr><th scope="col">Class</th><th scope="col">Subject</th><th scope="col">Teacher</th><th scope="col">Hours</th><th scope="col">Lessons</th><th scope="col">Taught together</th></tr></thead>
    <tbody>{{range .Sample}}<tr><td>{{.Class}}</td><td>{{.Subject}}</td><td>{{.Teacher}}</td><td>{{.Hours}}</td><td>{{.Lessons}}</td><td>{{if .SharedGroup}}group {{.SharedGroup}}{{end}}</td></tr>{{end}}</tbody>
  </table>
  </div>

  <form method="post" action="/timetable/import/confirm" enctype="multipart/form-data" class="form">
    <input type="hidden" name="fet" value="{{.Text}}">
    <div class="form-buttons">
      <button type="submit">Import {{.NewTeachers}} teachers, {{.NewClasses}} classes, {{.NewSubjects}} subjects and {{.Activities}} activities</button>
      <a href="/timetable/import">Choose another file</a>
    </div>
  </form>
</section>
{{else}}
<section class="panel" aria-labelledby="upload-title">
  <h2 id="upload-title">Choose the file</h2>
  <form method="post" action="/timetable/import" enctype="multipart/form-data" class="form">
    <label for="fet_file">FET file</label>
    <input id="fet_file" name="fet_file" type="file" accept=".fet,application/xml,text/xml" required aria-describedby="fet-file-hint">
    <p class="hint" id="fet-file-hint">A school saved by FET 5 or 6 (up to {{.MaxMegabytes}} MB). You see what it holds and how it maps before anything is stored.</p>
    <div class="form-buttons"><button type="submit">Preview</button></div>
  </form>
</section>
{{end}}
{{end}}
