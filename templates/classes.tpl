{{define "title"}}{{t "Classes"}} &middot; solvia{{end}}
{{define "nav-classes"}}page{{end}}
{{define "list-kind"}}classes{{end}}
{{define "list-title"}}{{t "Classes"}}{{end}}
{{define "list-count"}}{{len .Classes}}{{end}}
{{define "list-add"}}{{t "Add class"}}{{end}}
{{define "list-filter-hint"}}{{t "Class or teacher"}}{{end}}
{{define "list-noun"}}{{t "Class"}}{{end}}
{{define "list-confirm"}}{{t "Delete the class “{1}”?" "{1}"}}{{end}}
{{define "list-empty"}}{{t "No classes yet."}} <a href="/classes/add">{{t "Add one"}}</a> {{t "or import them from a CSV file below."}}{{end}}
{{define "content"}}
{{template "list-head" .}}
{{template "list-table" .Classes}}
{{template "import" "classes"}}
{{end}}
