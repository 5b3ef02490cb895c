{{/* The parts of a printed sheet. "sheet-header" is the school's line on top of each sheet ("."
     the page's Header); "sheet-table" the sheet's activities with their weekly hours ("." the
     sheet), whose page defines "sheet-columns" (the colgroup and head), "sheet-row" (the cells
     of an activity before its hours) and "sheet-empty" (what shows without activities). */}}
{{define "sheet-header"}}<p class="print-header">{{with .School}}{{.}} &middot; {{end}}<time datetime="{{.Date}}">{{date .Date}}</time></p>{{end}}
{{define "sheet-table"}}{{if .Activities}}
  <table>
    {{template "sheet-columns"}}
    <tbody>
    {{range .Activities}}
      <tr>
        {{template "sheet-row" .}}
        <td class="number">{{.Hours}}</td>
      </tr>
    {{end}}
    </tbody>
    <tfoot><tr><th scope="row" colspan="2">{{t "Weekly hours"}}</th><td class="number">{{.Hours}}</td></tr></tfoot>
  </table>
  {{else}}
  <p class="hint">{{template "sheet-empty"}}</p>
  {{end}}{{end}}
