{{/* The frame of a list page (teachers, classes, subjects, activities). The page's "content"
     calls "list-head" with the page data and "list-filter" inside its panel, and defines:
       "list-kind"   the path word and id prefix: "classes"
       "list-title"  the heading, "list-count" the number of records ("." the page data)
       "list-add"    the add button's label, "list-filter-hint" the filter's placeholder
     Its panel is "list-table" with the records, for which it defines "list-confirm" (the delete
     question, "{1}" where the row's name goes), "list-empty" (what shows without records)
     and, unless its rows are a name and its teachers ("list-noun" the name's heading),
     "list-columns" and "list-row"; "list-actions" (the row's controls, "." the record) is Edit
     and Delete unless the page has its own. */}}
{{define "list-head"}}
{{template "notice" .Notice}}
<div class="page-head">
  <h1>{{template "list-title"}} <span class="count" data-count-for="{{template "list-kind"}}-table">{{template "list-count" .}}</span></h1>
  <div class="actions"><a class="button secondary" href="/export/{{template "list-kind"}}.csv" download>{{t "Export"}}</a> <a class="button" href="/{{template "list-kind"}}/add">{{template "list-add"}}</a></div>
</div>
{{end}}
{{define "list-filter"}}<div class="filter" hidden>
    <label for="{{template "list-kind"}}-filter">{{t "Filter"}}</label>
    <input id="{{template "list-kind"}}-filter" type="search" data-filter="{{template "list-kind"}}-table" placeholder="{{template "list-filter-hint"}}" hidden>
  </div>{{end}}
{{/* The list's table; "." is the records. The rows are "list-columns" (the headings) and
     "list-row" (the cells of one record), by default a name with its teachers; "list-actions"
     closes each row; "list-after" follows the table. */}}
{{define "list-table"}}
<section class="panel">
  {{with .}}
  {{template "list-filter"}}
  <div class="table-wrap">
  <table id="{{template "list-kind"}}-table" class="cards-narrow" data-sortable data-confirm="{{template "list-confirm"}}">
    <thead><tr>{{template "list-columns"}}<th scope="col" data-nosort><span class="visually-hidden">{{t "Actions"}}</span></th></tr></thead>
    <tbody>
    {{- /* One row per record, the cells' end tags left out where the row is the page's bulk; the
           delete control asks the table's question with the row's name in it. */}}
    {{- range .}}
<tr>{{template "list-row" .}}<td class="row-actions">{{template "list-actions" .}}</tr>
    {{- end}}
    </tbody>
  </table>
  </div>
  {{template "list-after"}}
  {{else}}
  <p class="empty">{{template "list-empty"}}</p>
  {{end}}
</section>
{{end}}
{{define "list-columns"}}<th scope="col">{{template "list-noun"}}</th><th scope="col">{{t "Teachers"}}</th>{{end}}
{{define "list-row"}}<td class="card-name"><a href="/{{template "list-kind"}}/{{.ID}}">{{.Name}}</a></td>
        <td>{{if .Teachers}}<ul class="tags">{{range .Teachers}}<li><a href="/teachers/{{.ID}}">{{.Surname}} {{.Name}}</a></li>{{end}}</ul>{{end}}</td>{{end}}
{{define "list-actions"}}<a class="button small secondary" href="/{{template "list-kind"}}/{{.ID}}/update">{{t "Edit"}}</a> <a class="button small danger" href="/{{template "list-kind"}}/{{.ID}}/delete" data-delete>{{t "Delete"}}</a>{{end}}
{{define "list-after"}}{{end}}
