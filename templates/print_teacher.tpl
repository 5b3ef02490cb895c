{{define "title"}}Teacher sheets &middot; solvia{{end}}
{{define "content"}}
<p class="hint actions">Print this page with the browser's Print command: each teacher starts on a page of its own.</p>
{{range .Sheets}}
<article class="panel sheet" aria-labelledby="teacher-{{.Teacher.ID}}">
  <p class="print-header">{{with $.Header.School}}{{.}} &middot; {{end}}<time datetime="{{$.Header.Date}}">{{$.Header.Date}}</time></p>
  <h1 id="teacher-{{.Teacher.ID}}">{{.Teacher.Surname}} {{.Teacher.Name}}</h1>
  <dl class="sheet-facts">
    <dt>User name</dt><dd>{{.Teacher.Username}}</dd>
    <dt>E-mail</dt><dd>{{.Teacher.Email}}</dd>
    <dt>Classes</dt><dd>{{range $i, $c := .Teacher.Classes}}{{if $i}}, {{end}}{{$c.Name}}{{else}}none{{end}}</dd>
    <dt>Subjects</dt><dd>{{range $i, $s := .Teacher.Subjects}}{{if $i}}, {{end}}{{$s.Name}}{{else}}none{{end}}</dd>
    <dt>Hours</dt>
    <dd>{{.Hours}} of {{.Teacher.Hours}} under contract{{if .Missing}}: {{.Missing}} short{{else if .Extra}}: {{.Extra}} over{{end}}</dd>
  </dl>
  {{if .Activities}}
  <table>
    <colgroup><col class="col-class"><col><col class="col-hours"></colgroup>
    <thead><tr><th scope="col">Class</th><th scope="col">Subject</th><th scope="col" class="number">Hours</th></tr></thead>
    <tbody>
    {{range .Activities}}
      <tr>
        <td>{{.Class.Name}}</td>
        <td>{{.Subject.Name}}</td>
        <td class="number">{{.Hours}}</td>
      </tr>
    {{end}}
    </tbody>
    <tfoot><tr><th scope="row" colspan="2">Weekly hours</th><td class="number">{{.Hours}}</td></tr></tfoot>
  </table>
  {{else}}
  <p class="hint">No activities are assigned to this teacher yet.</p>
  {{end}}
</article>
{{else}}
<h1>Teacher sheets</h1>
<p class="hint">No teachers yet.</p>
{{end}}
{{end}}
