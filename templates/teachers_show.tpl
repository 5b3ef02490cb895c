{{define "title"}}{{.Teacher.Surname}} {{.Teacher.Name}} &middot; {{t "Teachers"}} &middot; solvia{{end}}
{{define "nav-teachers"}}page{{end}}
{{define "content"}}
{{$t := .Teacher}}
<p class="breadcrumb"><a href="/teachers">{{t "Teachers"}}</a></p>
{{template "notice" .Notice}}
<div class="page-head">
  <h1>{{$t.Surname}} {{$t.Name}}</h1>
  <div class="actions">
    {{if .Week.InTimetable}}<a class="button secondary" href="/timetable/teachers/{{$t.ID}}">{{t "Timetable"}}</a>{{else}}<span class="hint">{{t "Not in the latest timetable."}} <a href="/timetable">{{t "Generate one"}}</a></span>{{end}}
    <a class="button secondary" href="/print/teachers/{{$t.ID}}">{{t "Teacher sheet"}}</a>
    <a class="button secondary" href="/teachers/{{$t.ID}}/update">{{t "Edit"}}</a>
    <a class="button danger" href="/teachers/{{$t.ID}}/delete" data-delete="/teachers/{{$t.ID}}/delete" data-confirm="{{t "Delete the teacher {1} {2}? Their activities stay and keep naming them." $t.Surname $t.Name}}">{{t "Delete"}}</a>
  </div>
</div>
<div class="columns">
<section class="panel" aria-labelledby="teacher-details">
  <h2 id="teacher-details">{{t "Details"}}</h2>
  <dl class="details">
    <dt>{{t "User name"}}</dt><dd>{{$t.Username}}</dd>
    <dt>{{t "E-mail"}}</dt><dd>{{if $t.Email}}<a href="mailto:{{$t.Email}}">{{$t.Email}}</a>{{end}}</dd>
    <dt>{{t "Telephone"}}</dt><dd>{{if $t.TelephoneNumber}}{{$t.TelephoneNumber}}{{else}}<span class="hint">{{t "Not given"}}</span>{{end}}</dd>
    <dt>{{t "Workload"}}</dt><dd>{{template "workload" $t}}</dd>
  </dl>
</section>
<section class="panel" aria-labelledby="teacher-roles">
  <h2 id="teacher-roles">{{t "Roles"}}</h2>
  {{$coordinated := $t.IsCoordinator}}{{$minuted := $t.IsMinuter}}
  {{if or $coordinated $minuted}}
  <ul>
    {{range $coordinated}}<li>{{t "Coordinator of"}} <a href="/classes/{{.ID}}">{{.Name}}</a></li>{{end}}
    {{range $minuted}}<li>{{t "Minute-taker of"}} <a href="/classes/{{.ID}}">{{.Name}}</a></li>{{end}}
  </ul>
  {{else}}
  <p class="empty">{{t "Neither coordinator nor minute-taker of a class."}}</p>
  {{end}}
</section>
</div>
<section class="panel" aria-labelledby="teacher-availability">
  <h2 id="teacher-availability">{{t "Availability"}}</h2>
  <link rel="stylesheet" href="/timetable.css">
  <script type="module" src="/timetable.js"></script>
  <form method="post" action="/teachers/{{$t.ID}}/availability" class="availability" data-availability>
    <p class="hint" id="availability-hint">{{t "Tick the periods {1} {2} cannot teach; the next timetable keeps them free." $t.Name $t.Surname}}</p>
    <div class="table-wrap timetable-scroll" tabindex="0" role="region" aria-label="{{t "Availability of {1} {2}" $t.Name $t.Surname}}">
    <table class="availability-grid" aria-describedby="availability-hint">
      <thead><tr><th scope="col">{{t "Period"}}</th>{{range $day, $name := .Week.Days}}<th scope="col">{{weekday $day}}</th>{{end}}</tr></thead>
      <tbody>
      {{range .Week.Rows}}
        <tr><th scope="row"><span class="timetable-time">{{.Starts}}</span><span class="timetable-time">{{.Ends}}</span></th>
        {{range .Slots}}<td><label class="availability-slot"><input type="checkbox" name="unavailable" value="{{.Day}}.{{.Period}}"{{if .Unavailable}} checked{{end}}><span class="visually-hidden">{{t "Cannot teach {1}" .Label}}</span></label></td>{{end}}
        </tr>
      {{end}}
      </tbody>
    </table>
    </div>
    <label for="teacher-max-days">{{t "Most days a week (0: no limit)"}}</label>
    <input id="teacher-max-days" name="max_days" type="number" min="0" max="{{.Week.WeekDays}}" value="{{.Week.MaxDays}}" required>
    <div class="form-buttons"><button type="submit">{{t "Save availability"}}</button> <span role="status" data-availability-status></span></div>
  </form>
</section>
{{template "teacher-calendar" .Calendar}}
<section class="panel" aria-labelledby="teacher-activities">
  <h2 id="teacher-activities">{{t "Activities"}} <span class="count">{{len .Activities}}</span></h2>
  {{with .Activities}}
  <div class="table-wrap">
  <table>
    <thead><tr><th scope="col">{{t "Activity"}}</th><th scope="col" class="num">{{t "Hours"}}</th></tr></thead>
    <tbody>{{range .}}<tr><td><a href="/activities/{{.ID}}/update">{{.Name}}</a></td><td class="num">{{.Hours}}</td></tr>{{end}}</tbody>
  </table>
  </div>
  {{else}}
  <p class="empty">{{t "No activities."}} <a href="/activities/add">{{t "Add one"}}</a> {{t "to give this teacher hours."}}</p>
  {{end}}
</section>
<div class="columns">
<section class="panel" aria-labelledby="teacher-classes" data-links="/teachers/{{$t.ID}}/classes" data-options="/classes" data-kind="classes">
  <h2 id="teacher-classes">{{t "Classes"}}</h2>
  <ul class="link-list" data-link-items>
    {{range .Classes}}<li><a href="/classes/{{.ID}}">{{.Name}}</a> <button type="button" class="small secondary" data-delete="/teachers/{{$t.ID}}/classes/{{.ID}}/delete" data-remove="li" data-confirm="{{t "Remove the class {1} from {2} {3}?" .Name $t.Surname $t.Name}}">{{t "Remove"}}<span class="visually-hidden"> {{.Name}}</span></button></li>{{end}}
  </ul>
  <p class="empty" data-link-empty{{if .Classes}} hidden{{end}}>{{t "Not linked to a class."}}</p>
  <form class="link-picker" data-link-picker hidden>
    <label for="add-class">{{t "Link a class"}}</label>
    <div class="picker-row"><select id="add-class" data-link-select></select><button type="submit" class="secondary">{{t "Link"}}</button></div>
    <div class="alert error" data-form-error role="alert" hidden></div>
  </form>
</section>
<section class="panel" aria-labelledby="teacher-subjects" data-links="/teachers/{{$t.ID}}/subjects" data-options="/subjects" data-kind="subjects">
  <h2 id="teacher-subjects">{{t "Subjects"}}</h2>
  <ul class="link-list" data-link-items>
    {{range .Subjects}}<li><a href="/subjects/{{.ID}}">{{.Name}}</a> <button type="button" class="small secondary" data-delete="/teachers/{{$t.ID}}/subjects/{{.ID}}/delete" data-remove="li" data-confirm="{{t "Remove the subject {1} from {2} {3}?" .Name $t.Surname $t.Name}}">{{t "Remove"}}<span class="visually-hidden"> {{.Name}}</span></button></li>{{end}}
  </ul>
  <p class="empty" data-link-empty{{if .Subjects}} hidden{{end}}>{{t "Not linked to a subject."}}</p>
  <form class="link-picker" data-link-picker hidden>
    <label for="add-subject">{{t "Link a subject"}}</label>
    <div class="picker-row"><select id="add-subject" data-link-select></select><button type="submit" class="secondary">{{t "Link"}}</button></div>
    <div class="alert error" data-form-error role="alert" hidden></div>
  </form>
</section>
</div>
{{end}}
