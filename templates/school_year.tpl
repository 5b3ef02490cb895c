{{define "title"}}{{t "School year"}} &middot; {{t "Timetable"}} &middot; solvia{{end}}
{{define "nav-timetable"}}page{{end}}
{{define "content"}}
<p><a href="/timetable">{{t "Back to the timetable"}}</a></p>
<h1>{{t "School year"}}</h1>
{{with .Error}}<div class="error" role="alert"><p>{{.}}</p></div>{{end}}
<section class="panel" aria-labelledby="year-title">
  <h2 id="year-title">{{t "Days of lessons"}}</h2>
  <p>{{t "The calendar feeds repeat the week's lessons on every day from the first to the last day, leaving out the holidays; covers can be arranged on those days."}}</p>
  <form method="post" action="/timetable/year" class="form">
    <label for="year-first">{{t "First day"}}</label>
    <input id="year-first" name="first_day" type="date" value="{{.First}}" required>
    <label for="year-last">{{t "Last day"}}</label>
    <input id="year-last" name="last_day" type="date" value="{{.Last}}" required>
    <label for="year-zone">{{t "Time zone of the school"}}</label>
    <input id="year-zone" name="time_zone" value="{{.Zone}}" required aria-describedby="year-zone-hint">
    <p class="hint" id="year-zone-hint">{{t "As the zone database names it, such as Europe/Rome."}}</p>
    <label for="year-holidays">{{t "Holidays"}}</label>
    <textarea id="year-holidays" name="holidays" rows="8" aria-describedby="year-holidays-hint">{{.Holidays}}</textarea>
    <p class="hint" id="year-holidays-hint">{{t "One a line: a day (2026-11-01) or a range (2026-12-23 2027-01-06), then a name if you like."}}</p>
    <button type="submit">{{t "Save the school year"}}</button>
  </form>
</section>
{{end}}
