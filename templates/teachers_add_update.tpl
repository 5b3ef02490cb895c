{{define "title"}}{{if .Update}}Edit teacher{{else}}New teacher{{end}} &middot; solvia{{end}}
{{define "content"}}
<h1>{{if .Update}}Edit {{.Teacher.Name}} {{.Teacher.Surname}}{{else}}New teacher{{end}}</h1>
<section class="panel">
  <form method="post" action="{{.SubmitUrl}}" class="form">
    <label for="name">Name</label>
    <input id="name" name="Name" required{{if .Update}} value="{{.Teacher.Name}}"{{end}}>
    <label for="surname">Surname</label>
    <input id="surname" name="Surname" required{{if .Update}} value="{{.Teacher.Surname}}"{{end}}>
    <label for="telephone">Telephone</label>
    <input id="telephone" name="TelephoneNumber" type="tel"{{if .Update}} value="{{.Teacher.TelephoneNumber}}"{{end}}>
    <label for="hours">Weekly hours</label>
    <input id="hours" name="Hours" type="number" min="0"{{if .Update}} value="{{.Teacher.Hours}}"{{end}}>
    <p class="hint">User name, password and e-mail address are derived from the name and surname.</p>
    <button type="submit">{{if .Update}}Save{{else}}Add{{end}}</button>
  </form>
</section>
{{end}}
