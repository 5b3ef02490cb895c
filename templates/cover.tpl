{{define "title"}}{{t "Covers"}}{{with .Title}} &middot; {{.}}{{end}} &middot; solvia{{end}}
{{define "nav-dashboard"}}page{{end}}
{{define "content"}}
<link rel="stylesheet" href="/cover.css">
<script type="module" src="/cover.js"></script>
<h1>{{t "Covers"}}{{with .Title}} <span class="cover-day">{{.}}</span>{{end}}</h1>
<nav class="cover-nav cover-no-print" aria-label="{{t "Days"}}">
  {{if .Date}}<a class="button secondary" href="/cover/{{.Prev}}">{{t "Day before"}}</a>
  <a class="button secondary" href="/cover/{{.Next}}">{{t "Day after"}}</a>{{end}}
  <form method="get" action="/cover" class="cover-goto">
    <label for="cover-date">{{t "Day"}}</label>
    <input id="cover-date" name="date" type="date" value="{{.Date}}" required>
    <button type="submit" class="secondary">{{t "Show"}}</button>
  </form>
</nav>
{{with .Error}}<div class="error" role="alert"><p>{{.}}</p></div>{{end}}
{{with .Closed}}<p class="alert warn" role="status">{{.}}</p>{{end}}
{{if .Date}}
{{if not .Closed}}
<section class="panel cover-no-print" aria-labelledby="absent-title">
  <h2 id="absent-title">{{t "Absent teachers"}}</h2>
  {{with .Absent}}
  <ul class="cover-absent">
    {{range .}}
    <li><span>{{.Name}}: {{.Periods}}</span>
      <form method="post" action="/cover/{{$.Date}}/present">
        <input type="hidden" name="teacher_id" value="{{.ID}}">
        <button type="submit" class="small secondary">{{t "Present after all"}}<span class="visually-hidden">: {{.Name}}</span></button>
      </form></li>
    {{end}}
  </ul>
  {{else}}<p class="empty">{{t "Nobody is marked absent on this day."}}</p>{{end}}
  {{with .Choices}}
  <form method="post" action="/cover/{{$.Date}}/absent" class="form cover-mark">
    <label for="cover-teacher">{{t "Teacher"}}</label>
    <select id="cover-teacher" name="teacher_id" required>
      <option value="">{{t "Choose the absent teacher"}}</option>
      {{range .}}<option value="{{.ID}}">{{.Name}}</option>{{end}}
    </select>
    <fieldset class="cover-periods">
      <legend>{{t "Absent in the periods"}}</legend>
      <p class="hint">{{t "Tick none for the whole day."}}</p>
      {{range $.Periods}}<label class="cover-period"><input type="checkbox" name="period" value="{{.Index}}"> {{.Number}} <span class="cover-time">{{.Starts}}&ndash;{{.Ends}}</span></label>{{end}}
    </fieldset>
    <button type="submit">{{t "Mark absent"}}</button>
  </form>
  {{end}}
</section>
{{with .Lessons}}
<section class="panel cover-no-print" aria-labelledby="lessons-title">
  <h2 id="lessons-title">{{t "Lessons to cover"}}</h2>
  <ol class="cover-lessons">
  {{range .}}
    <li class="cover-lesson">
      <h3>{{t "Period {1}" .Number}} <span class="cover-time">{{.Starts}}&ndash;{{.Ends}}</span>: {{.Class}}, {{.Subject}}
        <span class="hint">{{t "for {1}" .Absent}}</span></h3>
      {{if .Covering}}
      <p class="cover-taken">{{t "Covered by"}} <strong>{{.Covering}}</strong></p>
      <form method="post" action="/cover/{{$.Date}}/unassign">
        <input type="hidden" name="activity_id" value="{{.ActivityID}}">
        <input type="hidden" name="period" value="{{.Period}}">
        <button type="submit" class="small secondary">{{t "Remove the cover"}}<span class="visually-hidden"> {{t "of period {1}, {2}" .Number .Class}}</span></button>
      </form>
      {{end}}
      {{$lesson := .}}
      {{with .Candidates}}
      <p class="hint">{{if $lesson.Covering}}{{t "Or give it to:"}}{{else}}{{t "Who could cover it, best first:"}}{{end}}</p>
      <ul class="cover-candidates" aria-label="{{t "Who could cover period {1}, {2}" $lesson.Number $lesson.Class}}">
        {{range .}}<li><form method="post" action="/cover/{{$.Date}}/assign">
          <input type="hidden" name="activity_id" value="{{$lesson.ActivityID}}">
          <input type="hidden" name="period" value="{{$lesson.Period}}">
          <input type="hidden" name="teacher_id" value="{{.ID}}">
          <button type="submit" class="small">{{.Name}}</button> <span class="hint">{{if .TeachesClass}}{{t "teaches {1}" $lesson.Class}} · {{end}}{{if .TeachesSubject}}{{t "teaches {1}" $lesson.Subject}} · {{end}}{{tn "{1} cover this month" "{1} covers this month" .MonthCovers}}</span>
        </form></li>{{end}}
      </ul>
      {{with $lesson.More}}<details class="cover-more"><summary>{{tn "{1} more who could" "{1} more who could" (len .)}}</summary>
      <ul class="cover-candidates">
        {{range .}}<li><form method="post" action="/cover/{{$.Date}}/assign">
          <input type="hidden" name="activity_id" value="{{$lesson.ActivityID}}">
          <input type="hidden" name="period" value="{{$lesson.Period}}">
          <input type="hidden" name="teacher_id" value="{{.ID}}">
          <button type="submit" class="small">{{.Name}}</button> <span class="hint">{{if .TeachesClass}}{{t "teaches {1}" $lesson.Class}} · {{end}}{{if .TeachesSubject}}{{t "teaches {1}" $lesson.Subject}} · {{end}}{{tn "{1} cover this month" "{1} covers this month" .MonthCovers}}</span>
        </form></li>{{end}}
      </ul></details>{{end}}
      {{else}}{{if not .Covering}}<p class="alert warn">{{t "Nobody is free and available in this period."}}</p>{{end}}{{end}}
    </li>
  {{end}}
  </ol>
</section>
{{end}}
{{end}}
<section class="panel cover-print" aria-labelledby="sheet-title">
  <div class="page-head">
    <h2 id="sheet-title">{{t "The day's sheet"}}</h2>
    <button type="button" class="secondary" data-print hidden>{{t "Print the sheet"}}</button>
  </div>
  {{if .Sheet.Rows}}<div class="table-wrap">{{template "cover-sheet" .Sheet}}</div>{{else}}<p class="empty">{{t "Nothing to cover on this day."}}</p>{{end}}
</section>
{{end}}
{{end}}
