{{/* One weekly grid (a timetable::Grid): days across, periods down, a block as one cell over
     its periods. The grid pages and the print of every grid draw it. */}}
{{define "timetable-week"}}
  <table class="timetable-grid" data-timetable-grid>
    <thead><tr><th scope="col">{{t "Period"}}</th>{{range $day, $name := .Days}}<th scope="col">{{weekday $day}}</th>{{end}}</tr></thead>
    <tbody>
    {{range .Rows}}
      <tr>
        <th scope="row"><span class="timetable-time">{{.Starts}}</span><span class="timetable-time">{{.Ends}}</span></th>
        {{range .Cells}}{{if not .Covered}}<td data-slot="{{.Slot}}"{{with .Lesson}} data-lesson="{{.}}"{{end}} class="{{if gt .Span 1}}timetable-block{{end}}{{if .Locked}} timetable-locked{{end}}"{{if gt .Span 1}} rowspan="{{.Span}}"{{end}}>{{if .Subject}}<span class="timetable-subject">{{.Subject}}</span><span class="timetable-with">{{.With}}</span>{{if .Locked}}<span class="timetable-lock">{{t "Locked"}}</span>{{end}}{{end}}</td>{{end}}{{end}}
      </tr>
    {{end}}
    </tbody>
  </table>
{{end}}
