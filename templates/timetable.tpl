{{define "title"}}Timetable &middot; solvia{{end}}
{{define "nav-timetable"}}page{{end}}
{{define "content"}}
<link rel="stylesheet" href="/timetable.css">
<script type="module" src="/timetable.js"></script>
<h1>Timetable</h1>
{{template "notice" .Done}}
{{with .Notice}}<div class="error" role="alert"><p>{{.}}</p>
  {{with $.Causes}}<ul class="timetable-causes">{{range .}}<li>{{.}}</li>{{end}}</ul>{{end}}
</div>{{end}}

<section class="panel" aria-labelledby="generate-title">
  <h2 id="generate-title">Generate</h2>
  <p>FET, the free timetable generator, builds the week from the activities:
    {{.ActivityCount}} activities, {{.LessonCount}} hours of lessons.
    It may search for at most {{.Limit}} seconds.</p>
  <div class="timetable-actions">
    <form method="post" action="/timetable/generate" data-timetable-generate>
      <button type="submit">Generate</button>
    </form>
    <form method="post" action="/timetable/cancel" data-timetable-cancel>
      <button type="submit" class="danger">Cancel</button>
    </form>
  </div>
  <div class="timetable-progress" data-timetable-status data-state="{{.State}}" role="status" aria-live="polite">
    {{if eq .State "running"}}<p>{{with .Message}}{{.}}{{else}}FET is running.{{end}} Reload the page to follow it.</p>{{else}}
    {{with .Message}}<p class="{{if eq $.State "done"}}success{{else}}error{{end}}">{{.}}</p>{{end}}{{end}}
    {{with .Lines}}<ul class="timetable-lines">{{range .}}<li>{{.}}</li>{{end}}</ul>{{end}}
    {{with .Details}}<details class="timetable-details"><summary>FET's own words</summary>
      <ul class="timetable-lines">{{range .}}<li>{{.}}</li>{{end}}</ul></details>{{end}}
  </div>
  {{with .WillLeaveOut}}
  <h3>Left out of the next timetable</h3>
  <ul>{{range .}}<li>{{.Name}}: {{.Reason}}</li>{{end}}</ul>
  {{end}}
</section>

<section class="panel" aria-labelledby="latest-title">
  <h2 id="latest-title">Latest timetable</h2>
  {{if .HasTimetable}}
  <p>Generated {{.GeneratedAt}} in {{.Seconds}} s.</p>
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
  {{if .Generated}}
  <h3>For FET's desktop program</h3>
  <ul>
    <li><a href="/timetable/files/solvia.fet">The FET file this timetable was generated from</a></li>
    <li><a href="/timetable/files/solvia_data_and_timetable.fet">The FET file with this timetable in it</a></li>
    <li><a href="/timetable/files/solvia_index.html">FET's own timetables (HTML)</a></li>
  </ul>
  {{end}}
  {{else}}
  <p class="hint">No timetable has been generated yet.</p>
  {{end}}
  <p><a href="/export/timetable.fet">Download the school as a FET file</a> (the activities as they are now).</p>
  <p><a href="/timetable/import">Import a school's FET file</a></p>
</section>

<section class="panel" aria-labelledby="publish-title">
  <h2 id="publish-title">Calendars, print and covers</h2>
  <ul>
    <li><a href="/timetable/year">The school year and its holidays</a>: the days the calendar feeds
      and the covers run on. Each teacher's and class's page makes their calendar link.</li>
    <li><a href="/timetable/print">Print every grid</a>, one page each.</li>
    <li><a href="/cover">Covers today</a> for absent teachers.</li>
  </ul>
</section>
{{if .HasTimetable}}{{with .Adjust}}
<section class="panel" aria-labelledby="versions-title">
  <h2 id="versions-title">Versions</h2>
  <p class="hint">Each change by hand on a class or teacher grid makes a new version. Going back to an older one makes a new version equal to it.</p>
  <table class="timetable-versions">
    <thead><tr><th scope="col">Version</th><th scope="col">When</th><th scope="col">Who</th><th scope="col">What changed</th><th scope="col"><span class="visually-hidden">Action</span></th></tr></thead>
    <tbody>
    {{range .Versions}}
      <tr>
        <th scope="row">{{.ID}}</th><td>{{.When}}</td><td>{{.Owner}}</td><td>{{.Note}}</td>
        <td>{{if .Current}}Latest{{else}}<form method="post" action="/timetable/versions/{{.ID}}"><input type="hidden" name="version" value="{{$.Adjust.Version}}"><button type="submit" class="secondary small">Go back to version {{.ID}}</button></form>{{end}}</td>
      </tr>
    {{end}}
    </tbody>
  </table>
  <h3>Generate again, keeping lessons where they are</h3>
  <div class="timetable-actions">
    {{if .Locked}}
    <form method="post" action="/timetable/generate" data-timetable-generate>
      <input type="hidden" name="around" value="locked">
      <button type="submit">Generate around locked lessons ({{.Locked}})</button>
    </form>
    {{else}}<p class="hint">No lesson is locked: lock lessons on a class or teacher grid to keep them where they are.</p>{{end}}
  </div>
  {{if .Changed}}
  <h3>Changed since this timetable was made</h3>
  {{with .Added}}<p>Added:</p><ul>{{range .}}<li>{{.}}</li>{{end}}</ul>{{end}}
  {{with .Removed}}<p>Removed:</p><ul>{{range .}}<li>{{.}}</li>{{end}}</ul>{{end}}
  {{with .Moved}}<p>Changed:</p><ul>{{range .}}<li>{{.}}</li>{{end}}</ul>{{end}}
  <form method="post" action="/timetable/generate" data-timetable-generate>
    <input type="hidden" name="around" value="changed">
    <button type="submit">Place only what changed</button>
  </form>
  {{end}}
</section>
{{end}}{{end}}

<section class="panel" aria-labelledby="week-title">
  <h2 id="week-title">The week</h2>
  <form method="post" action="/timetable/week" class="form timetable-week">
    <label for="week-days">Days (from Monday)</label>
    <input id="week-days" name="days" type="number" min="1" max="{{.MaxDays}}" value="{{.Days}}" required>
    <label for="week-limit">FET may search for (seconds)</label>
    <input id="week-limit" name="limit" type="number" min="1" max="{{.MaxLimit}}" value="{{.Limit}}" required>
    <table class="timetable-periods">
      <caption>Periods of a day, with their times; leave both times empty to drop a period.</caption>
      <thead><tr><th scope="col">Period</th><th scope="col">Starts</th><th scope="col">Ends</th></tr></thead>
      <tbody>
      {{range .Periods}}
        <tr>
          <th scope="row">{{.Number}}</th>
          <td><input name="period_starts_{{.Index}}" type="time" value="{{.Starts}}" aria-label="Period {{.Number}} starts"></td>
          <td><input name="period_ends_{{.Index}}" type="time" value="{{.Ends}}" aria-label="Period {{.Number}} ends"></td>
        </tr>
      {{end}}
      </tbody>
    </table>
    <table class="timetable-rules">
      <caption>Rules FET is given. Weight 100 is a rule that must hold, 0 leaves it out; in between FET keeps it when it can.</caption>
      <thead><tr><th scope="col">Rule</th><th scope="col">Weight (%)</th><th scope="col">Fewest</th><th scope="col">Most</th></tr></thead>
      <tbody>
      {{range .Rules}}
        <tr>
          <th scope="row">{{.Label}}<span class="hint">{{.Bound}}</span></th>
          <td><input name="{{.Key}}_weight" type="number" min="0" max="100" value="{{.Weight}}" aria-label="{{.Label}}: weight" required></td>
          <td>{{if .HasMin}}<input name="{{.Key}}_min" type="number" min="0" value="{{.Min}}" aria-label="{{.Label}}: fewest" required>{{end}}</td>
          <td>{{if .HasMax}}<input name="{{.Key}}_max" type="number" min="0" value="{{.Max}}" aria-label="{{.Label}}: most" required>{{end}}</td>
        </tr>
      {{end}}
      </tbody>
    </table>
    <p class="hint">The next timetable uses these settings.</p>
    <button type="submit">Save the week</button>
  </form>
</section>
{{end}}
