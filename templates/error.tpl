{{/* The page a browser gets when what it asked for failed: what went wrong in plain words and the
     way back. Never a stack: that goes to the log. */}}
{{define "title"}}{{.Title}} &middot; solvia{{end}}
{{define "content"}}
<section class="panel failure" aria-labelledby="failure-title">
  <h1 id="failure-title">{{.Message}}</h1>
  <p>{{.Detail}}</p>
  <p><a class="button" href="{{.BackURL}}">{{.BackLabel}}</a></p>
</section>
{{end}}
