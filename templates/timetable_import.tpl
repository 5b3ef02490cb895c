{{define "title"}}{{t "Import a FET file"}} &middot; solvia{{end}}
{{define "nav-timetable"}}page{{end}}
{{define "content"}}
<h1>{{t "Import a FET file"}}</h1>
{{with .Notice}}<p class="alert error" role="alert">{{.}}</p>{{end}}
{{if .Preview}}
<section class="panel" aria-labelledby="preview-title">
  <h2 id="preview-title">{{.FileName}}: {{.Institution}}</h2>
  <p>{{tn "{1} teacher" "{1} teachers" .Teachers}}, {{tn "{1} class" "{1} classes" .Classes}}, {{tn "{1} subject" "{1} subjects" .Subjects}}, {{tn "{1} activity" "{1} activities" .Activities}}.
    {{t "The file's week, its rules and its teachers' availability replace solvia's; a rule the file does not have is switched off."}}</p>
  <p>{{tn "{1} day:" "{1} days:" (len .Days)}} {{range $i, $d := .Days}}{{if $i}}, {{end}}{{$d}}{{end}}.</p>
  <p>{{tn "{1} period a day:" "{1} periods a day:" (len .Periods)}} {{range $i, $p := .Periods}}{{if $i}}, {{end}}{{$p}}{{end}}.</p>

  <h3>{{t "How it maps"}}</h3>
  <div class="table-wrap">
  <table class="import-mapped">
    <thead><tr><th scope="col">{{t "In the file"}}</th><th scope="col">{{t "In solvia"}}</th></tr></thead>
    <tbody>{{range .Mapped}}<tr><td>{{.What}}</td><td>{{.How}}</td></tr>{{end}}</tbody>
  </table>
  </div>
  {{with .Rules}}
  <h3>{{t "Rules taken"}}</h3>
  <ul>{{range .}}<li>{{.What}} ({{.How}})</li>{{end}}</ul>
  {{end}}
  {{with .Availability}}
  <h3>{{t "Teachers' availability"}}</h3>
  <div class="table-wrap">
  <table class="import-availability">
    <thead><tr><th scope="col">{{t "Teacher"}}</th><th scope="col">{{t "Unavailable periods"}}</th><th scope="col">{{t "Most days a week"}}</th></tr></thead>
    <tbody>{{range .}}<tr><td>{{.Teacher}}</td><td>{{.Unavailable}}</td><td>{{if .MaxDays}}{{.MaxDays}}{{else}}{{t "any"}}{{end}}</td></tr>{{end}}</tbody>
  </table>
  </div>
  {{end}}

  <h3>{{t "Left out"}}</h3>
  {{with .LeftOut}}
  <div class="table-wrap">
  <table class="import-left-out">
    <thead><tr><th scope="col">{{t "In the file"}}</th><th scope="col">{{t "Why it is left out"}}</th></tr></thead>
    <tbody>{{range .}}<tr><td>{{.What}}</td><td>{{.How}}</td></tr>{{end}}</tbody>
  </table>
  </div>
  {{else}}<p>{{t "Nothing."}}</p>{{end}}

  <h3>{{t "Already there by name"}}</h3>
  <p>{{t "These are used as they are, not created again."}}</p>
  <ul class="import-existing">
    <li>{{t "Teachers:"}} {{range $i, $n := .ExistingTeachers}}{{if $i}}, {{end}}{{$n}}{{else}}{{t "none"}}{{end}}</li>
    <li>{{t "Classes:"}} {{range $i, $n := .ExistingClasses}}{{if $i}}, {{end}}{{$n}}{{else}}{{t "none"}}{{end}}</li>
    <li>{{t "Subjects:"}} {{range $i, $n := .ExistingSubjects}}{{if $i}}, {{end}}{{$n}}{{else}}{{t "none"}}{{end}}</li>
  </ul>

  <h3>{{t "Activities"}}</h3>
  <div class="table-wrap">
  <table class="import-activities">
    <caption>{{if .MoreActivities}}{{t "The first {1} of {2} activities" (len .Sample) .Activities}}{{else}}{{tn "{1} activity" "{1} activities" .Activities}}{{end}}</caption>
    <thead><tr><th scope="col">{{t "Class"}}</th><th scope="col">{{t "Subject"}}</th><th scope="col">{{t "Teacher"}}</th><th scope="col">{{t "Hours"}}</th><th scope="col">{{t "Lessons"}}</th><th scope="col">{{t "Taught together"}}</th></tr></thead>
    <tbody>{{range .Sample}}<tr><td>{{.Class}}</td><td>{{.Subject}}</td><td>{{.Teacher}}</td><td>{{.Hours}}</td><td>{{.Lessons}}</td><td>{{if .SharedGroup}}{{t "group {1}" .SharedGroup}}{{end}}</td></tr>{{end}}</tbody>
  </table>
  </div>

  <form method="post" action="/timetable/import/confirm" enctype="multipart/form-data" class="form">
    <input type="hidden" name="fet" value="{{.Text}}">
    <div class="form-buttons">
      <button type="submit">{{t "Import {1}, {2}, {3} and {4}" (tn "{1} teacher" "{1} teachers" .NewTeachers) (tn "{1} class" "{1} classes" .NewClasses) (tn "{1} subject" "{1} subjects" .NewSubjects) (tn "{1} activity" "{1} activities" .Activities)}}</button>
      <a href="/timetable/import">{{t "Choose another file"}}</a>
    </div>
  </form>
</section>
{{else}}
<section class="panel" aria-labelledby="upload-title">
  <h2 id="upload-title">{{t "Choose the file"}}</h2>
  <form method="post" action="/timetable/import" enctype="multipart/form-data" class="form">
    <label for="fet_file">{{t "FET file"}}</label>
    <input id="fet_file" name="fet_file" type="file" accept=".fet,application/xml,text/xml" required aria-describedby="fet-file-hint">
    <p class="hint" id="fet-file-hint">{{t "A school saved by FET 5 or 6 (up to {1} MB). You see what it holds and how it maps before anything is stored." .MaxMegabytes}}</p>
    <div class="form-buttons"><button type="submit">{{t "Preview"}}</button></div>
  </form>
</section>
{{end}}
{{end}}
