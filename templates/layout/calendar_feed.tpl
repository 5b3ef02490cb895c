{{/* The calendar-feed part of a teacher's or a class's page (an api::FeedPanel). */}}
{{define "calendar-feed"}}
<section class="panel" aria-labelledby="feed-title">
  <h2 id="feed-title">{{t "Calendar"}}</h2>
  {{if .Made}}
  <p>{{t "A calendar link was made on {1}. It is shown only when it is made: a new one replaces it, and the old link stops working." .Since}}</p>
  {{else}}
  <p>{{t "No calendar link yet. With one, the week's lessons show in any calendar program, for the whole school year."}}</p>
  {{end}}
  <form method="post" action="/calendar/{{.Kind}}/{{.ID}}/renew">
    <button type="submit" class="secondary">{{if .Made}}{{t "Make a new calendar link"}}{{else}}{{t "Make a calendar link"}}{{end}}</button>
  </form>
</section>
{{end}}

{{/* A teacher's covers and calendar feed (an api::TeacherCalendar). */}}
{{define "teacher-calendar"}}
<section class="panel" aria-labelledby="teacher-covers">
  <h2 id="teacher-covers">{{t "Covers"}}</h2>
  <dl class="details">
    <dt>{{.Covers.MonthName}}</dt><dd>{{tn "{1} hour" "{1} hours" .Covers.Month}}</dd>
    <dt>{{.Covers.YearName}}</dt><dd>{{tn "{1} hour" "{1} hours" .Covers.Year}}</dd>
  </dl>
  <p><a href="/cover">{{t "Covers today"}}</a> &middot; <a href="/export/covers.csv">{{t "Every teacher's covers (CSV)"}}</a></p>
</section>
{{template "calendar-feed" .Feed}}
{{end}}
