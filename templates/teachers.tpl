{{define "title"}}{{t "Teachers"}} &middot; solvia{{end}}
{{define "nav-teachers"}}page{{end}}
{{define "list-kind"}}teachers{{end}}
{{define "list-title"}}{{t "Teachers"}}{{end}}
{{define "list-count"}}{{len .Teachers}}{{end}}
{{define "list-add"}}{{t "Add teacher"}}{{end}}
{{define "list-filter-hint"}}{{t "Name, class or subject"}}{{end}}
{{define "list-columns"}}<th scope="col">{{t "Surname"}}</th><th scope="col">{{t "Name"}}</th><th scope="col">{{t "User name"}}</th><th scope="col">{{t "Workload"}}</th><th scope="col">{{t "Classes"}}</th><th scope="col">{{t "Subjects"}}</th>{{end}}
{{define "list-row"}}<td class="card-name"><a href="/teachers/{{.ID}}">{{.Surname}}</a><td class="card-name">{{.Name}}<td>{{.Username}}<td class="card-load">{{template "workload" .}}
{{- if .Classes}}<td><ul class="tags">{{range .Classes}}<li><a href="/classes/{{.ID}}">{{.Name}}</a>{{end}}</ul>{{else}}<td>{{end}}
{{- if .Subjects}}<td><ul class="tags">{{range .Subjects}}<li><a href="/subjects/{{.ID}}">{{.Name}}</a>{{end}}</ul>{{else}}<td>{{end -}}
{{end}}
{{define "list-actions"}}<a class="button small danger" href="/teachers/{{.ID}}/delete" data-delete>{{t "Delete"}}</a>{{end}}
{{define "list-confirm"}}{{t "Delete the teacher {1}? Their activities stay and keep naming them." "{1}"}}{{end}}
{{define "list-after"}}<p class="hint">{{t "Workload: the hours of the teacher's activities against the weekly hours of the contract."}}</p>{{end}}
{{define "list-empty"}}{{t "No teachers yet."}} <a href="/teachers/add">{{t "Add one"}}</a> {{t "or import them from a CSV file below."}}{{end}}
{{define "content"}}
{{template "list-head" .}}
{{template "list-table" .Teachers}}
{{template "import" "teachers"}}
{{end}}
