{{define "title"}}{{t "Delete?"}} &middot; solvia{{end}}
{{define "content"}}
<h1>{{t "Delete?"}}</h1>
<section class="panel">
  <form method="post" action="{{.Action}}" class="form">
    <p>{{.Question}}</p>
    <p class="hint">{{t "The next page offers to undo it."}}</p>
    <div class="form-buttons">
      <button type="submit" class="danger">{{t "Delete"}}</button>
      <a href="{{.Back}}">{{t "Cancel"}}</a>
    </div>
  </form>
</section>
{{end}}
