{{define "title"}}{{t "Documents"}} &middot; solvia{{end}}
{{define "nav-documents"}}page{{end}}
{{define "content"}}
<div class="page-head">
  <h1>{{t "Documents"}} <span class="count">{{len .Documents}}</span></h1>
</div>
<section class="panel">
  {{with .Documents}}
  <ul class="documents">
    {{range .}}
    <li>
      <details>
        <summary>{{or .Config.Name (t "Untitled document")}}</summary>
        <pre>{{.ConfigFile}}</pre>
      </details>
    </li>
    {{end}}
  </ul>
  {{else}}
  <p class="empty">{{t "No documents in the documents folder yet. A document is a folder holding a description file."}}</p>
  {{end}}
</section>
{{end}}
