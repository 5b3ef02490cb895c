{{define "title"}}{{if .Update}}{{t "Edit class {1}" .Class.Name}}{{else}}{{t "New class"}}{{end}} &middot; solvia{{end}}
{{define "nav-classes"}}page{{end}}
{{define "content"}}
<p class="breadcrumb"><a href="/classes">{{t "Classes"}}</a></p>
<h1>{{if .Update}}{{t "Edit class"}}{{else}}{{t "New class"}}{{end}}</h1>
<section class="panel">
  <form method="post" action="{{.SubmitUrl}}" class="form" data-fetch>
    <div class="alert error" data-form-error role="alert"{{if not .Error}} hidden{{end}}>{{.Error}}</div>
    {{template "question" .Question}}
    <label for="class-name">{{t "Name"}}</label>
    <input id="class-name" name="Name" type="text" required maxlength="255" autocomplete="off" value="{{.Class.Name}}">
    <label for="class-coordinator">{{t "Coordinator"}}</label>
    <select id="class-coordinator" name="coordinator_id">
      <option value="0">{{t "None"}}</option>
      {{range .Teachers}}<option value="{{.ID}}"{{if index $.SelectedCoordinator .ID}} selected{{end}}>{{.Surname}} {{.Name}}{{with index $.Namesakes .ID}} ({{.}}){{end}}</option>{{end}}
    </select>
    <label for="class-minuter">{{t "Minute-taker"}}</label>
    <select id="class-minuter" name="minuter_id">
      <option value="0">{{t "None"}}</option>
      {{range .Teachers}}<option value="{{.ID}}"{{if index $.SelectedMinuter .ID}} selected{{end}}>{{.Surname}} {{.Name}}{{with index $.Namesakes .ID}} ({{.}}){{end}}</option>{{end}}
    </select>
    <p class="hint">{{t "The teachers chosen for these roles are linked to the class."}}</p>
    <div class="form-buttons">
      <button type="submit">{{if .Update}}{{t "Save"}}{{else}}{{t "Add class"}}{{end}}</button>
      <a href="{{if .Update}}/classes/{{.Class.ID}}{{else}}/classes{{end}}">{{t "Cancel"}}</a>
    </div>
  </form>
</section>
{{end}}
