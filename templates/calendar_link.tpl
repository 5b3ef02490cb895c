{{define "title"}}{{t "Calendar link"}} &middot; {{.Title}} &middot; solvia{{end}}
{{define "content"}}
<link rel="stylesheet" href="/calendar.css">
<p><a href="{{.Back}}">{{t "Back to {1}" .Title}}</a></p>
<h1>{{t "Calendar link of {1}" .Title}}</h1>
<section class="panel" aria-labelledby="link-title">
  <h2 id="link-title">{{t "The new link"}}</h2>
  <p class="success" role="status">{{t "A new calendar link was made; any link made before for {1} has stopped working." .Title}}</p>
  <p><a class="calendar-link" href="{{.Link}}">{{.Link}}</a></p>
  <p class="hint">{{t "Copy it now and hand it over: it is shown only this once, and solvia keeps no copy from which it could show it again. Anyone with the link can read this calendar and nothing else."}}
    {{if eq .Kind "class"}}{{t "To stop it, make a new one on the class's page."}}{{else}}{{t "To stop it, make a new one on the teacher's page."}}{{end}}</p>
</section>
{{end}}
