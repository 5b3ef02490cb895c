{{/* The CSV upload form of a list page; "." is the kind: "teachers", "subjects" or "classes". */}}
{{define "import"}}
<section class="panel" aria-labelledby="{{.}}-import-title">
  <h2 id="{{.}}-import-title">Import from CSV</h2>
  <form method="post" action="/{{.}}/import" enctype="multipart/form-data" class="form" data-upload>
    <div class="alert error" data-form-error role="alert" hidden></div>
    <label for="{{.}}_import">CSV file</label>
    <input id="{{.}}_import" name="{{.}}_import" type="file" accept=".csv,text/csv" required aria-describedby="{{.}}-import-hint">
    <p class="hint" id="{{.}}-import-hint">The first row names the columns:
      {{if eq . "teachers"}}&ldquo;NOME&rdquo; (first name) and &ldquo;COGNOME&rdquo; (surname){{else}}&ldquo;NOME&rdquo; (name){{end}};
      other columns are ignored.</p>
    <div class="form-buttons"><button type="submit">Import</button></div>
  </form>
</section>
{{end}}
