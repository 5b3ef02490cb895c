{{define "title"}}{{if .Update}}{{t "Edit {1}" (print .Teacher.Surname " " .Teacher.Name)}}{{else}}{{t "New teacher"}}{{end}} &middot; solvia{{end}}
{{define "nav-teachers"}}page{{end}}
{{define "content"}}
<p class="breadcrumb"><a href="/teachers">{{t "Teachers"}}</a></p>
<h1>{{if .Update}}{{t "Edit {1}" (print .Teacher.Surname " " .Teacher.Name)}}{{else}}{{t "New teacher"}}{{end}}</h1>
<section class="panel">
  <form method="post" action="{{.SubmitUrl}}" class="form" data-fetch data-teacher-form{{if .Update}} data-current-username="{{.Teacher.Username}}"{{end}}>
    <div class="alert error" data-form-error role="alert"{{if not .Error}} hidden{{end}}>{{.Error}}</div>
    {{template "question" .Question}}
    <label for="teacher-name">{{t "Name"}}</label>
    <input id="teacher-name" name="Name" type="text" required maxlength="255" autocomplete="off" value="{{.Teacher.Name}}">
    <label for="teacher-surname">{{t "Surname"}}</label>
    <input id="teacher-surname" name="Surname" type="text" required maxlength="255" autocomplete="off" value="{{.Teacher.Surname}}">
    <p class="hint" data-username-line hidden>{{t "User name:"}} <strong data-username-preview></strong></p>
    <p class="alert warn" data-username-taken role="status" hidden></p>
    <label for="teacher-telephone">{{t "Telephone"}}</label>
    <input id="teacher-telephone" name="TelephoneNumber" type="tel" maxlength="255" autocomplete="off" value="{{.Teacher.TelephoneNumber}}">
    <label for="teacher-hours">{{t "Weekly hours of the contract"}}</label>
    <input id="teacher-hours" name="Hours" type="number" step="1" min="0" max="99" inputmode="numeric" value="{{if .Teacher.Hours}}{{.Teacher.Hours}}{{end}}">
    <p class="hint">{{if .Update}}{{t "The user name, the password and the e-mail address are derived from the name and surname, and change with them."}}{{else}}{{t "The user name, the password and the e-mail address are derived from the name and surname."}}{{end}}</p>
    <div class="form-buttons">
      <button type="submit">{{if .Update}}{{t "Save"}}{{else}}{{t "Add teacher"}}{{end}}</button>
      <a href="{{if .Update}}/teachers/{{.Teacher.ID}}{{else}}/teachers{{end}}">{{t "Cancel"}}</a>
    </div>
  </form>
</section>
{{end}}
