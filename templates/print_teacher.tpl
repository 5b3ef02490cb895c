{{define "title"}}{{t "Teacher sheets"}} &middot; solvia{{end}}
{{define "sheet-columns"}}<colgroup><col class="col-class"><col><col class="col-hours"></colgroup>
    <thead><tr><th scope="col">{{t "Class"}}</th><th scope="col">{{t "Subject"}}</th><th scope="col" class="number">{{t "Hours"}}</th></tr></thead>{{end}}
{{define "sheet-row"}}<td>{{.Class.Name}}</td>
        <td>{{.Subject.Name}}</td>{{end}}
{{define "sheet-empty"}}{{t "No activities are assigned to this teacher yet."}}{{end}}
{{define "content"}}
<p class="hint actions">{{t "Print this page with the browser's Print command: each teacher starts on a page of its own."}}</p>
{{range .Sheets}}
<article class="panel sheet" aria-labelledby="teacher-{{.Teacher.ID}}">
  {{template "sheet-header" $.Header}}
  <h1 id="teacher-{{.Teacher.ID}}">{{.Teacher.Surname}} {{.Teacher.Name}}</h1>
  <dl class="sheet-facts">
    <dt>{{t "User name"}}</dt><dd>{{.Teacher.Username}}</dd>
    <dt>{{t "E-mail"}}</dt><dd>{{.Teacher.Email}}</dd>
    <dt>{{t "Classes"}}</dt><dd>{{range $i, $c := .Teacher.Classes}}{{if $i}}, {{end}}{{$c.Name}}{{else}}{{t "none"}}{{end}}</dd>
    <dt>{{t "Subjects"}}</dt><dd>{{range $i, $s := .Teacher.Subjects}}{{if $i}}, {{end}}{{$s.Name}}{{else}}{{t "none"}}{{end}}</dd>
    <dt>{{t "Hours"}}</dt>
    <dd>{{if .Missing}}{{t "{1} of {2} under contract: {3} short" .Hours .Teacher.Hours .Missing}}{{else if .Extra}}{{t "{1} of {2} under contract: {3} over" .Hours .Teacher.Hours .Extra}}{{else}}{{t "{1} of {2} under contract" .Hours .Teacher.Hours}}{{end}}</dd>
  </dl>
  {{template "sheet-table" .}}
</article>
{{else}}
<h1>{{t "Teacher sheets"}}</h1>
<p class="hint">{{t "No teachers yet."}}</p>
{{end}}
{{end}}
