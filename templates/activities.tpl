{{define "title"}}{{t "Activities"}} &middot; solvia{{end}}
{{define "nav-activities"}}page{{end}}
{{define "list-kind"}}activities{{end}}
{{define "list-title"}}{{t "Activities"}}{{end}}
{{define "list-count"}}{{len .Activities}}{{end}}
{{define "list-add"}}{{t "Add activity"}}{{end}}
{{define "list-filter-hint"}}{{t "Class, subject or teacher"}}{{end}}
{{define "list-columns"}}<th scope="col">{{t "Activity"}}</th><th scope="col">{{t "Class"}}</th><th scope="col">{{t "Subject"}}</th><th scope="col">{{t "Teacher"}}</th><th scope="col" class="num">{{t "Hours"}}</th>{{end}}
{{define "list-row"}}<td class="card-name"><a href="/activities/{{.ID}}/update">{{if .Name}}{{.Name}}{{else}}{{t "Activity {1}" (print .ID)}}{{end}}</a>
{{- if .Class.ID}}<td><a href="/classes/{{.Class.ID}}">{{.Class.Name}}</a>{{else}}<td>{{end}}
{{- if .Subject.ID}}<td><a href="/subjects/{{.Subject.ID}}">{{.Subject.Name}}</a>{{else}}<td>{{end}}
{{- if .Teacher.ID}}<td><a href="/teachers/{{.Teacher.ID}}">{{.Teacher.Surname}} {{.Teacher.Name}}</a>{{else}}<td><span class="hint">{{t "No teacher"}}</span>{{end -}}
<td class="num">{{.Hours}}{{end}}
{{define "list-actions"}}<a class="button small danger" href="/activities/{{.ID}}/delete" data-delete>{{t "Delete"}}</a>{{end}}
{{define "list-confirm"}}{{t "Delete the activity “{1}”?" "{1}"}}{{end}}
{{define "list-empty"}}{{t "No activities yet. An activity is one teacher teaching one subject in one class for some weekly hours."}} <a href="/activities/add">{{t "Add the first one"}}</a>.{{end}}
{{define "content"}}
{{template "list-head" .}}
{{template "list-table" .Activities}}
{{template "import" "activities"}}
{{end}}
