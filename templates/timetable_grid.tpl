{{define "title"}}{{.Grid.Title}} &middot; Timetable &middot; solvia{{end}}
{{define "nav-timetable"}}page{{end}}
{{define "content"}}
<link rel="stylesheet" href="/timetable.css">
<script type="module" src="/timetable.js"></script>
<article class="timetable-sheet">
  <header class="timetable-sheet-head">
    <h1>{{.Grid.Title}}</h1>
    <p class="hint">{{.Kind}} timetable, {{.Grid.Hours}} periods a week; generated {{.GeneratedAt}}.</p>
    <p class="timetable-no-print"><a href="/timetable">Back to the timetable</a>
      <button type="button" class="secondary" data-print hidden>Print</button></p>
  </header>
  <div class="timetable-scroll" tabindex="0" role="region" aria-label="Week of {{.Grid.Title}}">
  <table class="timetable-grid">
    <thead><tr><th scope="col">Period</th>{{range .Grid.Days}}<th scope="col">{{.}}</th>{{end}}</tr></thead>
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
