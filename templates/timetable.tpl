{{define "title"}}Timetable &middot; solvia{{end}}
{{define "nav-timetable"}}page{{end}}
{{define "content"}}
<link rel="stylesheet" href="/timetable.css">
<script type="module" src="/timetable.js"></script>
<h1>Timetable</h1>
{{with .Notice}}<p class="error" role="alert">{{.}}</p>{{end}}

<section class="panel" aria-labelledby="generate-title">
  <h2 id="generate-title">Generate</h2>
  <p>FET, the free timetable generator, builds the week from the activities:
    {{.ActivityCount}} activities, {{.LessonCount}} lessons of one period.
    It may run for at most {{.Limit}} seconds.</p>
  <div class="timetable-actions">
    <form method="post" action="/timetable/generate" data-timetable-generate>
      <button type="submit">Generate</button>
    </form>
    <form method="post" action="/timetable/cancel" data-timetable-cancel>
      <button type="submit" class="danger">Cancel</button>
    </form>
  </div>
  <div class="timetable-progress" data-timetable-status data-state="{{.State}}" role="status" aria-live="polite">
    {{if eq .State "running"}}<p>FET is running. Reload the page to follow it.</p>{{end}}
    {{with .Message}}<p class="{{if eq $.State "done"}}success{{else}}error{{end}}">{{.}}</p>{{end}}
    {{with .Lines}}<ul class="timetable-lines">{{range .}}<li>{{.}}</li>{{end}}</ul>{{end}}
  </div>
  {{with .WillLeaveOut}}
  <h3>Left out of the next timetable</h3>
  <ul>{{range .}}<li>{{.Name}}: {{.Reason}}</li>{{end}}</ul>
  {{end}}
</section>

<section class="panel" aria-labelledby="latest-title">
  <h2 id="latest-title">Latest timetable</h2>
  {{if .HasTimetable}}
  <p>Generated {{.GeneratedAt}} in {{.Seconds}} s: {{.Placed}} lessons placed.</p>
  <div class="timetable-lists">
    <nav aria-labelledby="classes-title">
      <h3 id="classes-title">Classes</h3>
      <ul>{{range .Classes}}<li><a href="/timetable/classes/{{.ID}}">{{.Name}}</a> ({{.Hours}} h)</li>{{end}}</ul>
    </nav>
    <nav aria-labelledby="teachers-title">
      <h3 id="teachers-title">Teachers</h3>
      <ul>{{range .Teachers}}<li><a href="/timetable/teachers/{{.ID}}">{{.Name}}</a> ({{.Hours}} h)</li>{{end}}</ul>
    </nav>
  </div>
  {{with .LeftOut}}
  <h3>Left out of this timetable</h3>
  <ul>{{range .}}<li>{{.Name}}: {{.Reason}}</li>{{end}}</ul>
  {{end}}
  <h3>For FET's desktop program</h3>
  <ul>
    <li><a href="/timetable/files/solvia.fet">The FET file this timetable was generated from</a></li>
    <li><a href="/timetable/files/solvia_data_and_timetable.fet">The FET file with this timetable in it</a></li>
    <li><a href="/timetable/files/solvia_index.html">FET's own timetables (HTML)</a></li>
  </ul>
  {{else}}
  <p class="hint">No timetable has been generated yet.</p>
  {{end}}
  <p><a href="/export/timetable.fet">Download the school as a FET file</a> (the activities as they are now).</p>
  <p><a href="/timetable/import">Import a school's FET file</a></p>
</section>

<section class="panel" aria-labelledby="week-title">
  <h2 id="week-title">The week</h2>
  <form method="post" action="/timetable/week" class="form">
    <label for="week-days">Days (from Monday)</label>
    <input id="week-days" name="days" type="number" min="1" max="{{.MaxDays}}" value="{{.Days}}" required>
    <label for="week-periods">Periods a day</label>
    <input id="week-periods" name="periods" type="number" min="1" max="{{.MaxPeriods}}" value="{{.Periods}}" required>
    <label for="week-start">First period starts at</label>
    <input id="week-start" name="start" type="time" value="{{.Start}}" required>
    <p class="hint">Each period lasts an hour. The next timetable uses these settings.</p>
    <button type="submit">Save the week</button>
  </form>
</section>
{{end}}
