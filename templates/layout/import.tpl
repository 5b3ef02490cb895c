{{/* The CSV upload form of a list page; "." is the kind: "teachers", "subjects", "classes" or
     "activities".
     Without script the file is posted as it is; /js/import.js reads it first in the page, shows
     what will be created and sends it converted to the CSV the server reads. */}}
{{define "import"}}
<section class="panel" aria-labelledby="{{.}}-import-title">
  <h2 id="{{.}}-import-title">Import from CSV</h2>
  <form method="post" action="/{{.}}/import" enctype="multipart/form-data" class="form import-form" data-upload data-import="{{.}}">
    <div class="alert error" data-form-error role="alert" hidden></div>
    <label for="{{.}}_import">CSV file</label>
    <input id="{{.}}_import" name="{{.}}_import" type="file" accept=".csv,text/csv" required aria-describedby="{{.}}-import-hint">
    <p class="hint" id="{{.}}-import-hint">The first row names the columns:
      {{if eq . "teachers"}}&ldquo;NOME&rdquo; (first name) and &ldquo;COGNOME&rdquo; (surname), and if you like
      &ldquo;ORE&rdquo; (the weekly hours of the contract){{else if eq . "activities"}}&ldquo;CLASSE&rdquo; (the class),
      &ldquo;MATERIA&rdquo; (the subject), &ldquo;DOCENTE&rdquo; (the teacher as &ldquo;Surname Name&rdquo;, the surname
      alone or the user name; empty for none) and &ldquo;ORE&rdquo; (weekly hours), each matched by name. A row
      that names nothing or more than one record stops the import, and nothing is stored{{else}}&ldquo;NOME&rdquo; (name){{end}};
      other columns are ignored.</p>
    <div class="import-preview" data-import-preview hidden></div>
    <div class="form-buttons"><button type="submit">Import</button></div>
  </form>
</section>
<script type="module" src="/js/import.js"></script>
{{end}}
