{{/* The CSV upload form of a list page; "." is the kind: "teachers", "subjects" or "classes". */}}
{{define "import"}}
<section class="panel">
  <h2>Import from CSV</h2>
  <form method="post" action="/{{.}}/import" enctype="multipart/form-data" class="form" data-upload>
    <label for="{{.}}_import">CSV file</label>
    <input id="{{.}}_import" name="{{.}}_import" type="file" accept=".csv,text/csv" required>
    <p class="hint">The first row names the columns:
      {{if eq . "teachers"}}&ldquo;NOME&rdquo; (first name) and &ldquo;COGNOME&rdquo; (surname){{else}}&ldquo;NOME&rdquo; (name){{end}};
      other columns are ignored.</p>
    <button type="submit">Import</button>
    <p data-upload-status role="status" aria-live="polite"></p>
  </form>
</section>
{{end}}
