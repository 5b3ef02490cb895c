{{define "title"}}Calendar link &middot; {{.Title}} &middot; solvia{{end}}
{{define "content"}}
<link rel="stylesheet" href="/calendar.css">
<p><a href="{{.Back}}">Back to {{.Title}}</a></p>
<h1>Calendar link of {{.Title}}</h1>
<section class="panel" aria-labelledby="link-title">
  <h2 id="link-title">The new link</h2>
  <p class="success" role="status">A new calendar link was made; any link made before for {{.Title}} has stopped working.</p>
  <p><a class="calendar-link" href="{{.Link}}">{{.Link}}</a></p>
  <p class="hint">Copy it now and hand it over: it is shown only this once, and solvia keeps
    no copy from which it could show it again. Anyone with the link can read this calendar and
    nothing else; to stop it, make a new one on the {{.Kind}}'s page.</p>
</section>
{{end}}
