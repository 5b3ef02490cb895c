{{define "title"}}Documents &middot; solvia{{end}}
{{define "content"}}
<h1>Documents</h1>
<section class="panel">
  {{with .Documents}}
  <ul>
    {{range .}}
    <li>
      <details>
        <summary>{{or .Config.Name "(unnamed)"}}</summary>
        <pre>{{.ConfigFile}}</pre>
      </details>
    </li>
    {{end}}
  </ul>
  {{else}}
  <p class="hint">No documents.</p>
  {{end}}
</section>
{{end}}
