{{define "title"}}Teachers &middot; solvia{{end}}
{{define "content"}}
<h1>Teachers</h1>
<section class="panel">
  {{with .Teachers}}
  <table>
    <thead><tr><th scope="col">Surname</th><th scope="col">Name</th><th scope="col">Username</th><th scope="col">Hours</th><th scope="col">Classes</th><th scope="col">Subjects</th></tr></thead>
    <tbody>
    {{range .}}
      <tr>
        <td>{{.Surname}}</td>
        <td>{{.Name}}</td>
        <td>{{.Username}}</td>
        <td>{{.CurrHours}} / {{.Hours}}</td>
        <td>{{range $i, $c := .Classes}}{{if $i}}, {{end}}{{$c.Name}}{{end}}</td>
        <td>{{range $i, $s := .Subjects}}{{if $i}}, {{end}}{{$s.Name}}{{end}}</td>
      </tr>
    {{end}}
    </tbody>
  </table>
  {{else}}
  <p class="hint">No teachers yet. Import them from a CSV file below.</p>
  {{end}}
</section>
{{template "import" "teachers"}}
{{end}}
