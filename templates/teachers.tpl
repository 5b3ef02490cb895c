{{define "title"}}{{t "Teachers"}} &middot; solvia{{end}}
{{define "nav-teachers"}}page{{end}}
{{define "list-kind"}}teachers{{end}}
{{define "list-title"}}{{t "Teachers"}}{{end}}
{{define "list-count"}}{{len .Teachers}}{{end}}
{{define "list-add"}}{{t "Add teacher"}}{{end}}
{{define "list-filter-hint"}}{{t "Name, class or subject"}}{{end}}
{{define "content"}}
{{template "list-head" .}}
<section class="panel">
  {{with .Teachers}}
  {{template "list-filter"}}
  <div class="table-wrap">
  <table id="teachers-table" class="cards-narrow" data-sortable>
    <thead><tr><th scope="col">{{t "Surname"}}</th><th scope="col">{{t "Name"}}</th><th scope="col">{{t "User name"}}</th><th scope="col">{{t "Workload"}}</th><th scope="col">{{t "Classes"}}</th><th scope="col">{{t "Subjects"}}</th><th scope="col" data-nosort><span class="visually-hidden">{{t "Actions"}}</span></th></tr></thead>
    <tbody>
    {{range .}}
      <tr>
        <td class="card-name"><a href="/teachers/{{.ID}}">{{.Surname}}</a></td>
        <td class="card-name">{{.Name}}</td>
        <td data-label="{{t "User name"}}">{{.Username}}</td>
        <td class="card-load" data-sort-value="{{.CurrHours}}">{{template "workload" .}}</td>
        <td data-label="{{t "Classes"}}">{{if .Classes}}<ul class="tags">{{range .Classes}}<li><a href="/classes/{{.ID}}">{{.Name}}</a></li>{{end}}</ul>{{end}}</td>
        <td data-label="{{t "Subjects"}}">{{if .Subjects}}<ul class="tags">{{range .Subjects}}<li><a href="/subjects/{{.ID}}">{{.Name}}</a></li>{{end}}</ul>{{end}}</td>
        <td class="row-actions">
          <a class="button small secondary" href="/teachers/{{.ID}}/update">{{t "Edit"}}</a>
          <a class="button small danger" href="/teachers/{{.ID}}/delete" data-delete="/teachers/{{.ID}}/delete" data-confirm="{{t "Delete the teacher {1} {2}? Their activities stay and keep naming them." .Surname .Name}}">{{t "Delete"}}</a>
        </td>
      </tr>
    {{end}}
    </tbody>
  </table>
  </div>
  <p class="hint">{{t "Workload: the hours of the teacher's activities against the weekly hours of the contract."}}</p>
  {{else}}
  <p class="empty">{{t "No teachers yet."}} <a href="/teachers/add">{{t "Add one"}}</a> {{t "or import them from a CSV file below."}}</p>
  {{end}}
</section>
{{template "import" "teachers"}}
{{end}}
