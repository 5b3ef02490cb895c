{{define "title"}}Every grid &middot; Timetable &middot; solvia{{end}}
{{define "nav-timetable"}}page{{end}}
{{define "content"}}
<link rel="stylesheet" href="/timetable.css">
<script type="module" src="/timetable.js"></script>
<p class="timetable-no-print"><a href="/timetable">Back to the timetable</a>
  <button type="button" class="secondary" data-print hidden>Print</button></p>
{{range .Grids}}
<article class="sheet timetable-sheet">
  <header class="timetable-sheet-head">
    <h1>{{.Title}}</h1>
    <p class="hint">{{.Hours}} periods a week; generated {{$.GeneratedAt}}.</p>
  </header>
  <div class="timetable-scroll" tabindex="0" role="region" aria-label="Week of {{.Title}}">
  {{template "timetable-week" .}}
  </div>
</article>
{{else}}
<h1>Every grid</h1>
<p class="hint">No timetable has been generated yet.</p>
{{end}}
{{end}}
