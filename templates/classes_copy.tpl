{{define "title"}}{{t "Copy the plan of {1}" .Class.Name}} &middot; solvia{{end}}
{{define "nav-classes"}}page{{end}}
{{define "content"}}
<p class="breadcrumb"><a href="/classes">{{t "Classes"}}</a> / <a href="/classes/{{.Class.ID}}">{{.Class.Name}}</a></p>
<h1>{{t "Copy the plan of {1}" .Class.Name}}</h1>
<section class="panel">
  <form method="post" action="{{.SubmitUrl}}" class="copy-plan">
    <div class="alert error" data-form-error role="alert"{{if not .Error}} hidden{{end}}>{{.Error}}</div>
    {{template "question" .Question}}
    {{if .Rows}}
    <p class="hint">{{t "Each activity is added to every class ticked below, with the teacher chosen on its row."}}</p>
    <div class="table-wrap">
    <table class="cards-narrow">
      <thead><tr><th scope="col">{{t "Subject"}}</th><th scope="col" class="num">{{t "Hours"}}</th><th scope="col">{{t "Lessons"}}</th><th scope="col">{{t "Teacher in the copies"}}</th></tr></thead>
      <tbody>
      {{range .Rows}}
        <tr>
          <td class="card-name">{{.Activity.Subject.Name}}</td>
          <td class="num" data-label="{{t "Hours"}}">{{.Activity.Hours}}</td>
          <td data-label="{{t "Lessons"}}">{{if .Activity.Lessons}}{{.Activity.Lessons}}{{else}}<span class="hint">{{t "One period each"}}</span>{{end}}</td>
          <td data-label="{{t "Teacher"}}">
            <label class="visually-hidden" for="{{.Field}}">{{t "Teacher for {1} {2}h" .Activity.Subject.Name .Activity.Hours}}</label>
            <select id="{{.Field}}" name="{{.Field}}">
              <option value="0"{{if .NoTeacher}} selected{{end}}>{{t "No teacher yet"}}</option>
              {{range .Teachers}}<option value="{{.ID}}"{{if .Selected}} selected{{end}}>{{.Label}}</option>{{end}}
            </select>
          </td>
        </tr>
      {{end}}
      </tbody>
    </table>
    </div>
    <fieldset class="copy-targets">
      <legend>{{t "Copy to"}}</legend>
      {{range .Targets}}<label><input type="checkbox" name="target" value="{{.ID}}"{{if .Checked}} checked{{end}}> {{.Name}}</label>{{else}}<p class="empty">{{t "There is no other class yet."}}</p>{{end}}
    </fieldset>
    <div class="form-buttons">
      <button type="submit">{{t "Copy the plan"}}</button>
      <a href="/classes/{{.Class.ID}}">{{t "Cancel"}}</a>
    </div>
    {{else}}
    <p class="empty">{{t "No activities in this class yet: there is nothing to copy."}}</p>
    <p><a href="/classes/{{.Class.ID}}">{{t "Back to {1}" .Class.Name}}</a></p>
    {{end}}
  </form>
</section>
{{end}}
