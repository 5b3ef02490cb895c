{{define "title"}}{{if .Update}}Edit activity{{else}}New activity{{end}} &middot; solvia{{end}}
{{define "nav-activities"}}page{{end}}
{{define "content"}}
<p class="breadcrumb"><a href="/activities">Activities</a></p>
<h1>{{if .Update}}Edit {{.Activity.Name}}{{else}}New activity{{end}}</h1>
<section class="panel">
  <form method="post" action="{{.SubmitUrl}}" class="form" data-fetch>
    <div class="alert error" data-form-error role="alert" hidden></div>
    <label for="activity-class">Class</label>
    <select id="activity-class" name="class_id" required>
      {{if not .Update}}<option value="" selected disabled>Choose a class</option>{{end}}
      {{range .AllClasses}}<option value="{{.ID}}"{{if $.Update}}{{if index $.SelectedClass .ID}} selected{{end}}{{end}}>{{.Name}}</option>{{end}}
    </select>
    <label for="activity-subject">Subject</label>
    <select id="activity-subject" name="subject_id" required>
      {{if not .Update}}<option value="" selected disabled>Choose a subject</option>{{end}}
      {{range .AllSubjects}}<option value="{{.ID}}"{{if $.Update}}{{if index $.SelectedSubject .ID}} selected{{end}}{{end}}>{{.Name}}</option>{{end}}
    </select>
    <label for="activity-teacher">Teacher</label>
    <select id="activity-teacher" name="teacher_id">
      <option value="0">No teacher yet</option>
      {{range .AllTeachers}}<option value="{{.ID}}"{{if $.Update}}{{if index $.SelectedTeacher .ID}} selected{{end}}{{end}}>{{.Surname}} {{.Name}}</option>{{end}}
    </select>
    <label for="activity-hours">Weekly hours</label>
    <input id="activity-hours" name="Hours" type="number" step="1" inputmode="numeric" required value="{{if .Update}}{{.Activity.Hours}}{{end}}">
    <label for="activity-lessons">Lessons</label>
    <input id="activity-lessons" name="lessons" type="text" value="{{.Week.Lessons}}" aria-describedby="activity-lessons-hint">
    <p class="hint" id="activity-lessons-hint">How the weekly hours are split, for instance 2+2+1 for a double lesson twice and a single one; each lesson at most {{.Week.PeriodsADay}} periods. Empty: lessons of one period.</p>
    <label for="activity-together">Taught together with</label>
    <select id="activity-together" name="together_with" aria-describedby="activity-together-hint">
      <option value="0">Not taught together</option>
      {{range .Week.Others}}<option value="{{.ID}}"{{if .Selected}} selected{{end}}>{{.Name}}</option>{{end}}
    </select>
    <p class="hint" id="activity-together-hint">One lesson at the same time: one teacher with two classes, or two teachers in one class. Both need the same hours and lessons.</p>
    <p class="hint">The activity is named after its class, subject and hours, and counts towards the teacher's hours.</p>
    <div class="form-buttons">
      <button type="submit">{{if .Update}}Save{{else}}Add activity{{end}}</button>
      <a href="/activities">Cancel</a>
    </div>
  </form>
</section>
{{end}}
