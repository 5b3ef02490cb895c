{{define "title"}}{{if .Update}}{{t "Edit activity"}}{{else}}{{t "New activity"}}{{end}} &middot; solvia{{end}}
{{define "nav-activities"}}page{{end}}
{{define "content"}}
<p class="breadcrumb"><a href="/activities">{{t "Activities"}}</a></p>
<h1>{{if .Update}}{{t "Edit {1}" .Activity.Name}}{{else}}{{t "New activity"}}{{end}}</h1>
{{template "notice" .Notice}}
<section class="panel">
  <form method="post" action="{{.SubmitUrl}}" class="form" data-fetch>
    <div class="alert error" data-form-error role="alert"{{if not .Error}} hidden{{end}}>{{.Error}}</div>
    {{template "question" .Question}}
    <label for="activity-class">{{t "Class"}}</label>
    <select id="activity-class" name="class_id" required>
      {{if not .Activity.ClassID}}<option value="" selected disabled>{{t "Choose a class"}}</option>{{end}}
      {{range .AllClasses}}<option value="{{.ID}}"{{if index $.SelectedClass .ID}} selected{{end}}>{{.Name}}</option>{{end}}
    </select>
    <label for="activity-subject">{{t "Subject"}}</label>
    <select id="activity-subject" name="subject_id" required>
      {{if not .Activity.SubjectID}}<option value="" selected disabled>{{t "Choose a subject"}}</option>{{end}}
      {{range .AllSubjects}}<option value="{{.ID}}"{{if index $.SelectedSubject .ID}} selected{{end}}>{{.Name}}</option>{{end}}
    </select>
    <label for="activity-teacher">{{t "Teacher"}}</label>
    <select id="activity-teacher" name="teacher_id">
      <option value="0">{{t "No teacher yet"}}</option>
      {{range .AllTeachers}}<option value="{{.ID}}"{{if index $.SelectedTeacher .ID}} selected{{end}}>{{.Surname}} {{.Name}}{{with index $.Namesakes .ID}} ({{.}}){{end}}</option>{{end}}
    </select>
    <label for="activity-hours">{{t "Weekly hours"}}</label>
    <input id="activity-hours" name="Hours" type="number" step="1" min="0" max="99" inputmode="numeric" required value="{{if or .Update .Error .Question}}{{.Activity.Hours}}{{end}}" data-week-periods="{{.WeekPeriods}}" aria-describedby="activity-hours-warning">
    <p class="alert warn" id="activity-hours-warning" data-hours-warning role="status" hidden>{{t "More hours than the {1} periods of the week." .WeekPeriods}}</p>
    <label for="activity-lessons">{{t "Lessons"}}</label>
    <input id="activity-lessons" name="lessons" type="text" value="{{.Week.Lessons}}" aria-describedby="activity-lessons-hint">
    <p class="hint" id="activity-lessons-hint">{{t "How the weekly hours are split, for instance 2+2+1 for a double lesson twice and a single one; each lesson at most {1} periods. Empty: lessons of one period." .Week.PeriodsADay}}</p>
    <label for="activity-together">{{t "Taught together with"}}</label>
    <select id="activity-together" name="together_with" aria-describedby="activity-together-hint">
      <option value="0">{{t "Not taught together"}}</option>
      {{range .Week.Others}}<option value="{{.ID}}"{{if .Selected}} selected{{end}}>{{.Name}}</option>{{end}}
    </select>
    <p class="hint" id="activity-together-hint">{{t "One lesson at the same time: one teacher with two classes, or two teachers in one class. Both need the same hours and lessons."}}</p>
    <p class="hint">{{t "The activity is named after its class, subject and hours, and counts towards the teacher's hours."}}</p>
    <div class="form-buttons">
      <button type="submit">{{if .Update}}{{t "Save"}}{{else}}{{t "Add activity"}}{{end}}</button>
      {{if .Next}}<input type="hidden" name="_next" value="{{.Next}}">{{else if not .Update}}<button type="submit" class="secondary" name="_next" value="another">{{t "Save and add another"}}</button>{{end}}
      <a href="/activities">{{t "Cancel"}}</a>
    </div>
  </form>
</section>
{{end}}
