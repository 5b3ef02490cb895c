{{define "title"}}Delete? &middot; solvia{{end}}
{{define "content"}}
<h1>Delete?</h1>
<section class="panel">
  <form method="post" action="{{.Action}}" class="form">
    <p>{{.Question}}</p>
    <p class="hint">The next page offers to undo it.</p>
    <div class="form-buttons">
      <button type="submit" class="danger">Delete</button>
      <a href="{{.Back}}">Cancel</a>
    </div>
  </form>
</section>
{{end}}
