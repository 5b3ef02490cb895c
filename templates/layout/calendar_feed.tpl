{{/* The calendar-feed part of a teacher's or a class's page (an api::FeedPanel). */}}
{{define "calendar-feed"}}
<section class="panel" aria-labelledby="feed-title">
  <h2 id="feed-title">Calendar</h2>
  {{if .Made}}
  <p>A calendar link was made on {{.Since}}. It is shown only when it is made: a new one
    replaces it, and the old link stops working.</p>
  {{else}}
  <p>No calendar link yet. With one, the week's lessons show in any calendar program, for the
    whole school year.</p>
  {{end}}
  <form method="post" action="/calendar/{{.Kind}}/{{.ID}}/renew">
    <button type="submit" class="secondary">{{if .Made}}Make a new calendar link{{else}}Make a calendar link{{end}}</button>
  </form>
</section>
{{end}}

{{/* A teacher's covers and calendar feed (an api::TeacherCalendar). */}}
{{define "teacher-calendar"}}
<section class="panel" aria-labelledby="teacher-covers">
  <h2 id="teacher-covers">Covers</h2>
  <dl class="details">
    <dt>{{.Covers.MonthName}}</dt><dd>{{.Covers.Month}} {{if eq .Covers.Month 1}}hour{{else}}hours{{end}}</dd>
    <dt>{{.Covers.YearName}}</dt><dd>{{.Covers.Year}} {{if eq .Covers.Year 1}}hour{{else}}hours{{end}}</dd>
  </dl>
  <p><a href="/cover">Covers today</a> &middot; <a href="/export/covers.csv">Every teacher's covers (CSV)</a></p>
</section>
{{template "calendar-feed" .Feed}}
{{end}}
