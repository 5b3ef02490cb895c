{{define "title"}}{{.Grid.Title}} &middot; {{t "Timetable"}} &middot; solvia{{end}}
{{define "nav-timetable"}}page{{end}}
{{define "content"}}
<link rel="stylesheet" href="/timetable.css">
<script type="module" src="/timetable.js"></script>
<article class="timetable-sheet">
  <header class="timetable-sheet-head">
    <h1>{{.Grid.Title}}</h1>
    <p class="hint">{{if eq .Kind "Class"}}{{tn "Class timetable, {1} period a week; generated {2}." "Class timetable, {1} periods a week; generated {2}." .Grid.Hours .GeneratedAt}}{{else}}{{tn "Teacher timetable, {1} period a week; generated {2}." "Teacher timetable, {1} periods a week; generated {2}." .Grid.Hours .GeneratedAt}}{{end}}</p>
    <p class="timetable-no-print"><a href="/timetable">{{t "Back to the timetable"}}</a>
      <button type="button" class="secondary" data-print hidden>{{t "Print"}}</button></p>
  </header>
  <div class="timetable-scroll" tabindex="0" role="region" aria-label="{{t "Week of {1}" .Grid.Title}}">
  <table class="timetable-grid">
    <thead><tr><th scope="col">{{t "Period"}}</th>{{range $day, $name := .Grid.Days}}<th scope="col">{{weekday $day}}</th>{{end}}</tr></thead>
    <tbody>
    {{range .Grid.Rows}}
      <tr>
        <th scope="row"><span class="timetable-time">{{.Starts}}</span><span class="timetable-time">{{.Ends}}</span></th>
        {{range .Cells}}{{if not .Covered}}<td{{if gt .Span 1}} rowspan="{{.Span}}" class="timetable-block"{{end}}>{{if .Subject}}<span class="timetable-subject">{{.Subject}}</span><span class="timetable-with">{{.With}}</span>{{end}}</td>{{end}}{{end}}
      </tr>
    {{end}}
    </tbody>
  </table>
  </div>
</article>
{{end}}
