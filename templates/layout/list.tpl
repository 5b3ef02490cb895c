{{/* The frame of a list page (teachers, classes, subjects, activities). The page's "content"
     calls "list-head" with the page data and "list-filter" inside its panel, and defines:
       "list-kind"   the path word and id prefix: "classes"
       "list-title"  the heading, "list-count" the number of records ("." the page data)
       "list-add"    the add button's label, "list-filter-hint" the filter's placeholder
     A page whose rows are a name and its teachers (classes, subjects) calls "named-list" with
     the records and defines "list-noun" (the name column's heading), "list-confirm" (the delete
     question, "." the record) and "list-empty" (what shows without records). */}}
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
{{define "named-list"}}
<section class="panel">
  {{with .}}
  {{template "list-filter"}}
  <div class="table-wrap">
  <table id="{{template "list-kind"}}-table" class="cards-narrow" data-sortable>
    <thead><tr><th scope="col">{{template "list-noun"}}</th><th scope="col">{{t "Teachers"}}</th><th scope="col" data-nosort><span class="visually-hidden">{{t "Actions"}}</span></th></tr></thead>
    <tbody>
    {{range .}}
      <tr>
        <td class="card-name"><a href="/{{template "list-kind"}}/{{.ID}}">{{.Name}}</a></td>
        <td data-label="{{t "Teachers"}}">{{if .Teachers}}<ul class="tags">{{range .Teachers}}<li><a href="/teachers/{{.ID}}">{{.Surname}} {{.Name}}</a></li>{{end}}</ul>{{end}}</td>
        <td class="row-actions">
          <a class="button small secondary" href="/{{template "list-kind"}}/{{.ID}}/update">{{t "Edit"}}</a>
          <a class="button small danger" href="/{{template "list-kind"}}/{{.ID}}/delete" data-delete="/{{template "list-kind"}}/{{.ID}}/delete" data-confirm="{{template "list-confirm" .}}">{{t "Delete"}}</a>
        </td>
      </tr>
    {{end}}
    </tbody>
  </table>
  </div>
  {{else}}
  <p class="empty">{{template "list-empty"}}</p>
  {{end}}
</section>
{{end}}
