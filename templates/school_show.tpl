{{define "title"}}{{if .School.Name}}{{.School.Name}}{{else}}School{{end}} &middot; solvia{{end}}
{{define "nav-school"}}page{{end}}
{{define "content"}}
<div class="page-head">
  <h1>{{if .School.Name}}{{.School.Name}}{{else}}School{{end}}</h1>
  <div class="actions"><a class="button secondary" href="/school/{{if .School.ID}}{{.School.ID}}{{else}}1{{end}}/update">Edit</a></div>
</div>
<section class="panel" aria-labelledby="school-details">
  <h2 id="school-details">Details</h2>
  {{if .School.ID}}
  <dl class="details">
    <dt>Name</dt><dd>{{.School.Name}}</dd>
    <dt>Address</dt><dd>{{if .School.Address}}{{.School.Address}}{{else}}<span class="hint">Not given</span>{{end}}</dd>
    <dt>Domain</dt><dd>{{if .School.Domain}}{{.School.Domain}}{{else}}<span class="hint">Not given</span>{{end}}</dd>
  </dl>
  {{else}}
  <p class="empty">The school's details are not filled in yet. <a href="/school/1/update">Fill them in</a>.</p>
  {{end}}
</section>
<ul class="cards" aria-label="Records">
  <li><a class="card" href="/teachers"><span class="figure">{{.NumOfTeachers}}</span> <span class="label">Teachers</span></a></li>
  <li><a class="card" href="/subjects"><span class="figure">{{.NumOfSubjects}}</span> <span class="label">Subjects</span></a></li>
  <li><a class="card" href="/classes"><span class="figure">{{.NumOfClasses}}</span> <span class="label">Classes</span></a></li>
  <li><a class="card" href="/activities"><span class="figure">{{.NumOfActivities}}</span> <span class="label">Activities</span></a></li>
</ul>
{{end}}
