{{/* The question a form asks before it adds a record of a name already there; "." is the
     question, empty for none. Its button sends the form again with the answer. */}}
{{define "question"}}{{if .}}<div class="alert warn" role="alert" data-form-question>
      <p>{{.}}</p>
      <button type="submit" name="_duplicate" value="add">{{t "Add anyway"}}</button>
    </div>{{end}}{{end}}
