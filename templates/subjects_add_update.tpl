{{define "title"}}{{if .Update}}{{t "Edit {1}" .Subject.Name}}{{else}}{{t "New subject"}}{{end}} &middot; solvia{{end}}
{{define "nav-subjects"}}page{{end}}
{{define "content"}}
<p class="breadcrumb"><a href="/subjects">{{t "Subjects"}}</a></p>
<h1>{{if .Update}}{{t "Edit subject"}}{{else}}{{t "New subject"}}{{end}}</h1>
<section class="panel">
  <form method="post" action="{{.SubmitUrl}}" class="form" data-fetch{{if .Update}} data-next="/subjects"{{end}}>
    <div class="alert error" data-form-error role="alert"{{if not .Error}} hidden{{end}}>{{.Error}}</div>
    {{template "question" .Question}}
    <label for="subject-name">{{t "Name"}}</label>
    <input id="subject-name" name="Name" type="text" required maxlength="255" autocomplete="off" value="{{.Subject.Name}}">
    <div class="form-buttons">
      <button type="submit">{{if .Update}}{{t "Save"}}{{else}}{{t "Add subject"}}{{end}}</button>
      <a href="{{if .Update}}/subjects/{{.Subject.ID}}{{else}}/subjects{{end}}">{{t "Cancel"}}</a>
    </div>
  </form>
</section>
{{end}}
