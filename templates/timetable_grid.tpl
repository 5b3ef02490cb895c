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
  {{template "timetable-week" .Grid}}
  </div>
</article>
{{end}}
