{{/* One day's cover sheet (an api::CoverSheet): the day's page prints it, the dashboard shows
     today's. */}}
{{define "cover-sheet"}}
<table class="cover-sheet">
  <caption>{{if .Uncovered}}{{tn "Covers on {2}: {1} not covered yet" "Covers on {2}: {1} not covered yet" .Uncovered .Title}}{{else}}{{t "Covers on {1}" .Title}}{{end}}</caption>
  <thead><tr><th scope="col">{{t "Period"}}</th><th scope="col">{{t "Class"}}</th><th scope="col">{{t "Subject"}}</th><th scope="col">{{t "Absent"}}</th><th scope="col">{{t "Covered by"}}</th></tr></thead>
  <tbody>
  {{range .Rows}}
    <tr>
      <th scope="row">{{.Number}} <span class="cover-time">{{.Starts}}&ndash;{{.Ends}}</span></th>
      <td>{{.Class}}</td>
      <td>{{.Subject}}</td>
      <td>{{.Absent}}</td>
      <td>{{with .Covering}}{{.}}{{else}}<strong class="cover-open">{{t "not covered"}}</strong>{{end}}</td>
    </tr>
  {{end}}
  </tbody>
</table>
{{end}}
