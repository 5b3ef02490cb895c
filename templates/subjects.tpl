{{define "title"}}{{t "Subjects"}} &middot; solvia{{end}}
{{define "nav-subjects"}}page{{end}}
{{define "list-kind"}}subjects{{end}}
{{define "list-title"}}{{t "Subjects"}}{{end}}
{{define "list-count"}}{{len .Subjects}}{{end}}
{{define "list-add"}}{{t "Add subject"}}{{end}}
{{define "list-filter-hint"}}{{t "Name or teacher"}}{{end}}
{{define "list-noun"}}{{t "Subject"}}{{end}}
{{define "list-confirm"}}{{t "Delete the subject “{1}”?" "{1}"}}{{end}}
{{define "list-empty"}}{{t "No subjects yet."}} <a href="/subjects/add">{{t "Add one"}}</a> {{t "or import them from a CSV file below."}}{{end}}
{{define "content"}}
{{template "list-head" .}}
{{template "list-table" .Subjects}}
{{template "import" "subjects"}}
{{end}}
