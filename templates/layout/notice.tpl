{{/* The notice after an add, an edit or a delete; "." is the Notice. A delete's notice carries
     the form that takes it back. */}}
{{define "notice"}}{{if .Text}}<div class="alert notice" role="status" data-notice>
  <span>{{.Text}}</span>
  {{if .Undo}}<form method="post" action="{{.Undo}}" class="inline-form"><button type="submit" class="small secondary">{{t "Undo"}}</button></form>{{end}}
</div>{{end}}{{end}}
