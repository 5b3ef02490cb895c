{{/* One day's cover sheet (an api::CoverSheet): the day's page prints it, the dashboard shows
     today's. */}}
{{define "cover-sheet"}}
<table class="cover-sheet">
  <caption>Covers on {{.Title}}{{if .Uncovered}}: {{.Uncovered}} not covered yet{{end}}</caption>
  <thead><tr><th scope="col">Period</th><th scope="col">Class</th><th scope="col">Subject</th><th scope="col">Absent</th><th scope="col">Covered by</th></tr></thead>
  <tbody>
  {{range .Rows}}
    <tr>
      <th scope="row">{{.Number}} <span class="cover-time">{{.Starts}}&ndash;{{.Ends}}</span></th>
      <td>{{.Class}}</td>
      <td>{{.Subject}}</td>
      <td>{{.Absent}}</td>
      <td>{{with .Covering}}{{.}}{{else}}<strong class="cover-open">not covered</strong>{{end}}</td>
    </tr>
  {{end}}
  </tbody>
</table>
{{end}}
