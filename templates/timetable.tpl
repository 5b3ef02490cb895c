{{define "title"}}{{t "Timetable"}} &middot; solvia{{end}}
{{define "nav-timetable"}}page{{end}}
{{define "content"}}
<link rel="stylesheet" href="/timetable.css">
<script type="module" src="/timetable.js"></script>
<h1>{{t "Timetable"}}</h1>
{{template "notice" .Done}}
{{with .Notice}}<div class="error" role="alert"><p>{{.}}</p>
  {{with $.Causes}}<ul class="timetable-causes">{{range .}}<li>{{.}}</li>{{end}}</ul>{{end}}
</div>{{end}}

<section class="panel" aria-labelledby="generate-title">
  <h2 id="generate-title">{{t "Generate"}}</h2>
  <p>{{t "FET, the free timetable generator, builds the week from the activities:"}}
    {{tn "{1} activity" "{1} activities" .ActivityCount}}, {{tn "{1} hour of lessons" "{1} hours of lessons" .LessonCount}}.
    {{tn "It may search for at most {1} second." "It may search for at most {1} seconds." .Limit}}</p>
  <div class="timetable-actions">
    <form method="post" action="/timetable/generate" data-timetable-generate>
      <button type="submit">{{t "Generate"}}</button>
    </form>
    <form method="post" action="/timetable/cancel" data-timetable-cancel>
      <button type="submit" class="danger">{{t "Cancel"}}</button>
    </form>
  </div>
  <div class="timetable-progress" data-timetable-status data-state="{{.State}}" role="status" aria-live="polite">
    {{if eq .State "running"}}<p>{{with .Message}}{{.}}{{else}}{{t "FET is running."}}{{end}} {{t "Reload the page to follow it."}}</p>{{else}}
    {{with .Message}}<p class="{{if eq $.State "done"}}success{{else}}error{{end}}">{{.}}</p>{{end}}{{end}}
    {{with .Lines}}<ul class="timetable-lines">{{range .}}<li>{{.}}</li>{{end}}</ul>{{end}}
    {{with .Details}}<details class="timetable-details"><summary>{{t "FET's own words"}}</summary>
      <ul class="timetable-lines">{{range .}}<li>{{.}}</li>{{end}}</ul></details>{{end}}
  </div>
  {{with .WillLeaveOut}}
  <h3>{{t "Left out of the next timetable"}}</h3>
  <ul>{{range .}}<li>{{.Name}}: {{.Reason}}</li>{{end}}</ul>
  {{end}}
</section>

<section class="panel" aria-labelledby="latest-title">
  <h2 id="latest-title">{{t "Latest timetable"}}</h2>
  {{if .HasTimetable}}
  <p>{{t "Generated {1} in {2} s." .GeneratedAt .Seconds}}</p>
  <div class="timetable-lists">
    <nav aria-labelledby="classes-title">
      <h3 id="classes-title">{{t "Classes"}}</h3>
      <ul>{{range .Classes}}<li><a href="/timetable/classes/{{.ID}}">{{.Name}}</a> ({{.Hours}} {{t "h"}})</li>{{end}}</ul>
    </nav>
    <nav aria-labelledby="teachers-title">
      <h3 id="teachers-title">{{t "Teachers"}}</h3>
      <ul>{{range .Teachers}}<li><a href="/timetable/teachers/{{.ID}}">{{.Name}}</a> ({{.Hours}} {{t "h"}})</li>{{end}}</ul>
    </nav>
  </div>
  {{with .LeftOut}}
  <h3>{{t "Left out of this timetable"}}</h3>
  <ul>{{range .}}<li>{{.Name}}: {{.Reason}}</li>{{end}}</ul>
  {{end}}
  {{if .Generated}}
  <h3>{{t "For FET's desktop program"}}</h3>
  <ul>
    <li><a href="/timetable/files/solvia.fet">{{t "The FET file this timetable was generated from"}}</a></li>
    <li><a href="/timetable/files/solvia_data_and_timetable.fet">{{t "The FET file with this timetable in it"}}</a></li>
    <li><a href="/timetable/files/solvia_index.html">{{t "FET's own timetables (HTML)"}}</a></li>
  </ul>
  {{end}}
  {{else}}
  <p class="hint">{{t "No timetable has been generated yet."}}</p>
  {{end}}
  <p><a href="/export/timetable.fet">{{t "Download the school as a FET file"}}</a> {{t "(the activities as they are now)."}}</p>
  <p><a href="/timetable/import">{{t "Import a school's FET file"}}</a></p>
</section>

<section class="panel" aria-labelledby="publish-title">
  <h2 id="publish-title">{{t "Calendars, print and covers"}}</h2>
  <ul>
    <li><a href="/timetable/year">{{t "The school year and its holidays"}}</a>: {{t "the days the calendar feeds and the covers run on. Each teacher's and class's page makes their calendar link."}}</li>
    <li><a href="/timetable/print">{{t "Print every grid"}}</a>, {{t "one page each."}}</li>
    <li><a href="/cover">{{t "Covers today"}}</a> {{t "for absent teachers."}}</li>
  </ul>
</section>
{{if .HasTimetable}}{{with .Adjust}}
<section class="panel" aria-labelledby="versions-title">
  <h2 id="versions-title">{{t "Versions"}}</h2>
  <p class="hint">{{t "Each change by hand on a class or teacher grid makes a new version. Going back to an older one makes a new version equal to it."}}</p>
  <table class="timetable-versions">
    <thead><tr><th scope="col">{{t "Version"}}</th><th scope="col">{{t "When"}}</th><th scope="col">{{t "Who"}}</th><th scope="col">{{t "What changed"}}</th><th scope="col"><span class="visually-hidden">{{t "Action"}}</span></th></tr></thead>
    <tbody>
    {{range .Versions}}
      <tr>
        <th scope="row">{{.ID}}</th><td>{{.When}}</td><td>{{.Owner}}</td><td>{{.Note}}</td>
        <td>{{if .Current}}{{t "Latest"}}{{else}}<form method="post" action="/timetable/versions/{{.ID}}"><input type="hidden" name="version" value="{{$.Adjust.Version}}"><button type="submit" class="secondary small">{{t "Go back to version {1}" .ID}}</button></form>{{end}}</td>
      </tr>
    {{end}}
    </tbody>
  </table>
  <h3>{{t "Generate again, keeping lessons where they are"}}</h3>
  <div class="timetable-actions">
    {{if .Locked}}
    <form method="post" action="/timetable/generate" data-timetable-generate>
      <input type="hidden" name="around" value="locked">
      <button type="submit">{{t "Generate around locked lessons ({1})" .Locked}}</button>
    </form>
    {{else}}<p class="hint">{{t "No lesson is locked: lock lessons on a class or teacher grid to keep them where they are."}}</p>{{end}}
  </div>
  {{if .Changed}}
  <h3>{{t "Changed since this timetable was made"}}</h3>
  {{with .Added}}<p>{{t "Added:"}}</p><ul>{{range .}}<li>{{.}}</li>{{end}}</ul>{{end}}
  {{with .Removed}}<p>{{t "Removed:"}}</p><ul>{{range .}}<li>{{.}}</li>{{end}}</ul>{{end}}
  {{with .Moved}}<p>{{t "Changed:"}}</p><ul>{{range .}}<li>{{.}}</li>{{end}}</ul>{{end}}
  <form method="post" action="/timetable/generate" data-timetable-generate>
    <input type="hidden" name="around" value="changed">
    <button type="submit">{{t "Place only what changed"}}</button>
  </form>
  {{end}}
</section>
{{end}}{{end}}

<section class="panel" aria-labelledby="week-title">
  <h2 id="week-title">{{t "The week"}}</h2>
  <form method="post" action="/timetable/week" class="form timetable-week">
    <label for="week-days">{{t "Days (from Monday)"}}</label>
    <input id="week-days" name="days" type="number" min="1" max="{{.MaxDays}}" value="{{.Days}}" required>
    <label for="week-limit">{{t "FET may search for (seconds)"}}</label>
    <input id="week-limit" name="limit" type="number" min="1" max="{{.MaxLimit}}" value="{{.Limit}}" required>
    <table class="timetable-periods">
      <caption>{{t "Periods of a day, with their times; leave both times empty to drop a period."}}</caption>
      <thead><tr><th scope="col">{{t "Period"}}</th><th scope="col">{{t "Starts"}}</th><th scope="col">{{t "Ends"}}</th></tr></thead>
      <tbody>
      {{range .Periods}}
        <tr>
          <th scope="row">{{.Number}}</th>
          <td><input name="period_starts_{{.Index}}" type="time" value="{{.Starts}}" aria-label="{{t "Period {1} starts" .Number}}"></td>
          <td><input name="period_ends_{{.Index}}" type="time" value="{{.Ends}}" aria-label="{{t "Period {1} ends" .Number}}"></td>
        </tr>
      {{end}}
      </tbody>
    </table>
    <table class="timetable-rules">
      <caption>{{t "Rules FET is given. Weight 100 is a rule that must hold, 0 leaves it out; in between FET keeps it when it can."}}</caption>
      <thead><tr><th scope="col">{{t "Rule"}}</th><th scope="col">{{t "Weight (%)"}}</th><th scope="col">{{t "Fewest"}}</th><th scope="col">{{t "Most"}}</th></tr></thead>
      <tbody>
      {{range .Rules}}
        <tr>
          <th scope="row">{{.Label}}<span class="hint">{{.Bound}}</span></th>
          <td><input name="{{.Key}}_weight" type="number" min="0" max="100" value="{{.Weight}}" aria-label="{{t "{1}: weight" .Label}}" required></td>
          <td>{{if .HasMin}}<input name="{{.Key}}_min" type="number" min="0" value="{{.Min}}" aria-label="{{t "{1}: fewest" .Label}}" required>{{end}}</td>
          <td>{{if .HasMax}}<input name="{{.Key}}_max" type="number" min="0" value="{{.Max}}" aria-label="{{t "{1}: most" .Label}}" required>{{end}}</td>
        </tr>
      {{end}}
      </tbody>
    </table>
    <p class="hint">{{t "The next timetable uses these settings."}}</p>
    <button type="submit">{{t "Save the week"}}</button>
  </form>
</section>
{{end}}
