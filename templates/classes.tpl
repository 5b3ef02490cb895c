{{define "title"}}Classes &middot; solvia{{end}}
{{define "content"}}
<h1>Classes</h1>
<section class="panel">
  {{with .Classes}}
  <table>
    <thead><tr><th scope="col">Class</th><th scope="col">Teachers</th></tr></thead>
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
  <p class="hint">No classes yet. Import them from a CSV file below.</p>
  {{end}}
</section>
{{template "import" "classes"}}
{{end}}
