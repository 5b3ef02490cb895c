{{define "title"}}{{t "Edit school"}} &middot; solvia{{end}}
{{define "nav-school"}}page{{end}}
{{define "content"}}
<p class="breadcrumb"><a href="/school/1">{{t "School"}}</a></p>
<h1>{{t "Edit the school's details"}}</h1>
<section class="panel">
  <form method="post" action="/school/{{.School.ID}}/update" class="form" data-fetch>
    <div class="alert error" data-form-error role="alert" hidden></div>
    <label for="school-name">{{t "Name"}}</label>
    <input id="school-name" name="Name" type="text" autocomplete="organization" value="{{.School.Name}}">
    <label for="school-address">{{t "Address"}}</label>
    <input id="school-address" name="Address" type="text" autocomplete="street-address" value="{{.School.Address}}">
    <label for="school-domain">{{t "Domain"}}</label>
    <input id="school-domain" name="Domain" type="text" autocomplete="off" placeholder="school.example" value="{{.School.Domain}}">
    <div class="form-buttons">
      <button type="submit">{{t "Save"}}</button>
      <a href="/school/1">{{t "Cancel"}}</a>
    </div>
  </form>
</section>
{{end}}
