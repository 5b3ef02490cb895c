{{define "title"}}{{t "Class sheets"}} &middot; solvia{{end}}
{{define "sheet-columns"}}<colgroup><col><col class="col-person"><col class="col-hours"></colgroup>
    <thead><tr><th scope="col">{{t "Subject"}}</th><th scope="col">{{t "Teacher"}}</th><th scope="col" class="number">{{t "Hours"}}</th></tr></thead>{{end}}
{{define "sheet-row"}}<td>{{.Subject.Name}}</td>
        <td>{{if .Teacher.ID}}{{.Teacher.Surname}} {{.Teacher.Name}}{{else}}{{t "not assigned"}}{{end}}</td>{{end}}
{{define "sheet-empty"}}{{t "No subjects are taught in this class yet."}}{{end}}
{{define "content"}}
<p class="hint actions">{{t "Print this page with the browser's Print command: each class starts on a page of its own."}}</p>
{{range .Sheets}}
<article class="panel sheet" aria-labelledby="class-{{.Class.ID}}">
  {{template "sheet-header" $.Header}}
  <h1 id="class-{{.Class.ID}}">{{t "Class {1}" .Class.Name}}</h1>
  <dl class="sheet-facts">
    <dt>{{t "Coordinator"}}</dt>
    <dd>{{if .Class.Coordinator.ID}}{{.Class.Coordinator.Surname}} {{.Class.Coordinator.Name}}{{else}}{{t "none"}}{{end}}</dd>
    <dt>{{t "Minute-taker"}}</dt>
    <dd>{{if .Class.Minuter.ID}}{{.Class.Minuter.Surname}} {{.Class.Minuter.Name}}{{else}}{{t "none"}}{{end}}</dd>
  </dl>
  {{template "sheet-table" .}}
</article>
{{else}}
<h1>{{t "Class sheets"}}</h1>
<p class="hint">{{t "No classes yet."}}</p>
{{end}}
{{end}}
