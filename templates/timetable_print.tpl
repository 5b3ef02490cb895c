{{define "title"}}{{t "Every grid"}} &middot; {{t "Timetable"}} &middot; solvia{{end}}
{{define "nav-timetable"}}page{{end}}
{{define "content"}}
<link rel="stylesheet" href="/timetable.css">
<script type="module" src="/timetable.js"></script>
<p class="timetable-no-print"><a href="/timetable">{{t "Back to the timetable"}}</a>
  <button type="button" class="secondary" data-print hidden>{{t "Print"}}</button></p>
{{range .Grids}}
<article class="sheet timetable-sheet">
  <header class="timetable-sheet-head">
    <h1>{{.Title}}</h1>
    <p class="hint">{{tn "{1} period a week; generated {2}." "{1} periods a week; generated {2}." .Hours $.GeneratedAt}}</p>
  </header>
  <div class="timetable-scroll" tabindex="0" role="region" aria-label="{{t "Week of {1}" .Title}}">
  {{template "timetable-week" .}}
  </div>
</article>
{{else}}
<h1>{{t "Every grid"}}</h1>
<p class="hint">{{t "No timetable has been generated yet."}}</p>
{{end}}
{{end}}
