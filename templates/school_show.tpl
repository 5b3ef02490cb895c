{{define "title"}}{{if .School.Name}}{{.School.Name}}{{else}}{{t "School"}}{{end}} &middot; solvia{{end}}
{{define "nav-school"}}page{{end}}
{{define "content"}}
<div class="page-head">
  <h1>{{if .School.Name}}{{.School.Name}}{{else}}{{t "School"}}{{end}}</h1>
  <div class="actions"><a class="button secondary" href="/school/{{if .School.ID}}{{.School.ID}}{{else}}1{{end}}/update">{{t "Edit"}}</a></div>
</div>
<section class="panel" aria-labelledby="school-details">
  <h2 id="school-details">{{t "Details"}}</h2>
  {{if .School.ID}}
  <dl class="details">
    <dt>{{t "Name"}}</dt><dd>{{.School.Name}}</dd>
    <dt>{{t "Address"}}</dt><dd>{{if .School.Address}}{{.School.Address}}{{else}}<span class="hint">{{t "Not given"}}</span>{{end}}</dd>
    <dt>{{t "Domain"}}</dt><dd>{{if .School.Domain}}{{.School.Domain}}{{else}}<span class="hint">{{t "Not given"}}</span>{{end}}</dd>
  </dl>
  {{else}}
  <p class="empty">{{t "The school's details are not filled in yet."}} <a href="/school/1/update">{{t "Fill them in"}}</a>.</p>
  {{end}}
</section>
{{template "record-cards" .}}
{{end}}
