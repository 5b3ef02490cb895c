{{define "title"}}Subjects &middot; solvia{{end}}
{{define "content"}}
<h1>Subjects</h1>
<section class="panel">
  {{with .Subjects}}
  <table>
    <thead><tr><th scope="col">Subject</th><th scope="col">Teachers</th></tr></thead>
    <tbody>
    {{range .}}
      <tr>
        <td>{{.Name}}</td>
        <td>{{range $i, $t := .Teachers}}{{if $i}}, {{end}}{{$t.Name}} {{$t.Surname}}{{end}}</td>
      </tr>
    {{end}}
    </tbody>
  </table>
  {{else}}
  <p class="hint">No subjects yet. Import them from a CSV file below.</p>
  {{end}}
</section>
{{template "import" "subjects"}}
{{end}}
