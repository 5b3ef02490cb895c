{{define "title"}}{{t "Class {1}" .Class.Name}} &middot; solvia{{end}}
{{define "nav-classes"}}page{{end}}
{{define "content"}}
<p class="breadcrumb"><a href="/classes">{{t "Classes"}}</a></p>
{{template "notice" .Notice}}
<div class="page-head">
  <h1>{{t "Class {1}" .Class.Name}}</h1>
  <div class="actions">
    {{if .InTimetable}}<a class="button secondary" href="/timetable/classes/{{.Class.ID}}">{{t "Timetable"}}</a>{{else}}<span class="hint">{{t "Not in the latest timetable."}} <a href="/timetable">{{t "Generate one"}}</a></span>{{end}}
    <a class="button secondary" href="/print/classes/{{.Class.ID}}">{{t "Class sheet"}}</a>
    <a class="button secondary" href="/classes/{{.Class.ID}}/update">{{t "Edit"}}</a>
    <a class="button danger" href="/classes/{{.Class.ID}}/delete" data-delete="/classes/{{.Class.ID}}/delete" data-confirm="{{t "Delete the class “{1}”?" .Class.Name}}">{{t "Delete"}}</a>
  </div>
</div>
<section class="panel" aria-labelledby="class-roles">
  <h2 id="class-roles">{{t "Roles"}}</h2>
  <dl class="details">
    <dt>{{t "Coordinator"}}</dt>
    <dd>{{with .Class.Coordinator}}{{if .ID}}<a href="/teachers/{{.ID}}">{{.Surname}} {{.Name}}</a>{{else}}<span class="hint">{{t "Not assigned"}}</span>{{end}}{{end}}</dd>
    <dt>{{t "Minute-taker"}}</dt>
    <dd>{{with .Class.Minuter}}{{if .ID}}<a href="/teachers/{{.ID}}">{{.Surname}} {{.Name}}</a>{{else}}<span class="hint">{{t "Not assigned"}}</span>{{end}}{{end}}</dd>
  </dl>
</section>
<section class="panel" aria-labelledby="class-plan">
  <h2 id="class-plan">{{t "Plan"}} <span class="count">{{.TotalHours}}&thinsp;/&thinsp;{{.WeekPeriods}}&nbsp;{{t "h"}}</span></h2>
  {{if gt .TotalHours .WeekPeriods}}<p class="alert warn" role="status">{{t "The plan has more hours than the {1} periods of the week." .WeekPeriods}}</p>{{end}}
  {{with .Activities}}
  <div class="table-wrap">
  <table class="cards-narrow">
    <thead><tr><th scope="col">{{t "Subject"}}</th><th scope="col">{{t "Teacher"}}</th><th scope="col" class="num">{{t "Hours"}}</th><th scope="col"><span class="visually-hidden">{{t "Actions"}}</span></th></tr></thead>
    <tbody>
    {{range .}}
      <tr>
        <td class="card-name">{{.Subject.Name}}</td>
        <td data-label="{{t "Teacher"}}">{{if .Teacher.ID}}<a href="/teachers/{{.Teacher.ID}}">{{.Teacher.Surname}} {{.Teacher.Name}}</a>{{else}}<span class="hint">{{t "No teacher yet"}}</span>{{end}}</td>
        <td class="num" data-label="{{t "Hours"}}">{{.Hours}}</td>
        <td class="row-actions"><a class="button small secondary" href="/activities/{{.ID}}/update">{{t "Edit"}}<span class="visually-hidden"> {{.Name}}</span></a></td>
      </tr>
    {{end}}
    </tbody>
  </table>
  </div>
  <p><a class="button secondary" href="/classes/{{$.Class.ID}}/copy">{{t "Copy this plan"}}</a></p>
  {{else}}
  <p class="empty">{{t "No activities in this class yet."}}</p>
  {{end}}
  <form method="post" action="/activities/add" class="plan-row" data-fetch>
    <div class="alert error" data-form-error role="alert" hidden></div>
    <input type="hidden" name="class_id" value="{{.Class.ID}}">
    <input type="hidden" name="_next" value="class">
    <div class="plan-fields">
      <label for="plan-subject">{{t "Subject"}}</label>
      <select id="plan-subject" name="subject_id" required>
        <option value="" selected disabled>{{t "Choose a subject"}}</option>
        {{range .AllSubjects}}<option value="{{.ID}}">{{.Name}}</option>{{end}}
      </select>
      <label for="plan-teacher">{{t "Teacher"}}</label>
      <select id="plan-teacher" name="teacher_id">
        <option value="0">{{t "No teacher yet"}}</option>
        {{range .AllTeachers}}<option value="{{.ID}}">{{.Surname}} {{.Name}}{{with index $.Namesakes .ID}} ({{.}}){{end}}</option>{{end}}
      </select>
      <label for="plan-hours">{{t "Hours"}}</label>
      <input id="plan-hours" name="Hours" type="number" step="1" min="0" max="99" inputmode="numeric" required>
      <button type="submit">{{t "Add to the plan"}}</button>
    </div>
  </form>
</section>
<section class="panel" aria-labelledby="class-teachers">
  <h2 id="class-teachers">{{t "Teachers"}} <span class="count">{{len .Teachers}}</span></h2>
  {{with .Teachers}}
  <div class="table-wrap">
  <table data-sortable>
    <thead><tr><th scope="col">{{t "Surname"}}</th><th scope="col">{{t "Name"}}</th><th scope="col">{{t "Subjects"}}</th></tr></thead>
    <tbody>
    {{range .}}
      <tr>
        <td><a href="/teachers/{{.ID}}">{{.Surname}}</a></td>
        <td>{{.Name}}</td>
        <td>{{if .Subjects}}<ul class="tags">{{range .Subjects}}<li><a href="/subjects/{{.ID}}">{{.Name}}</a></li>{{end}}</ul>{{end}}</td>
      </tr>
    {{end}}
    </tbody>
  </table>
  </div>
  {{else}}
  <p class="empty">{{t "No teacher is linked to this class yet. Teachers are linked by their activities and roles."}}</p>
  {{end}}
</section>
{{template "calendar-feed" .Feed}}
{{end}}
