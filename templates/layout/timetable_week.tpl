{{/* One weekly grid (a timetable::Grid): days across, periods down, a block as one cell over
     its periods. The grid pages and the print of every grid draw it. */}}
{{define "timetable-week"}}
  <table class="timetable-grid">
    <thead><tr><th scope="col">Period</th>{{range .Days}}<th scope="col">{{.}}</th>{{end}}</tr></thead>
    <tbody>
    {{range .Rows}}
      <tr>
        <th scope="row"><span class="timetable-time">{{.Starts}}</span><span class="timetable-time">{{.Ends}}</span></th>
        {{range .Cells}}{{if not .Covered}}<td{{if gt .Span 1}} rowspan="{{.Span}}" class="timetable-block"{{end}}>{{if .Subject}}<span class="timetable-subject">{{.Subject}}</span><span class="timetable-with">{{.With}}</span>{{end}}</td>{{end}}{{end}}
      </tr>
    {{end}}
    </tbody>
  </table>
{{end}}
