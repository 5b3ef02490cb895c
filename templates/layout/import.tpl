{{/* The CSV upload form of a list page; "." is the kind: "teachers", "subjects", "classes" or
     "activities". The column names (NOME, COGNOME, ORE, CLASSE, MATERIA, DOCENTE) are the
     import's own and stay as they are in every language.
     Without script the file is posted as it is; /js/import.js reads it first in the page, shows
     what will be created and sends it converted to the CSV the server reads. */}}
{{define "import"}}
<section class="panel" aria-labelledby="{{.}}-import-title">
  <h2 id="{{.}}-import-title">{{t "Import from CSV"}}</h2>
  <form method="post" action="/{{.}}/import" enctype="multipart/form-data" class="form import-form" data-upload data-import="{{.}}">
    <div class="alert error" data-form-error role="alert" hidden></div>
    <label for="{{.}}_import">{{t "CSV file"}}</label>
    <input id="{{.}}_import" name="{{.}}_import" type="file" accept=".csv,text/csv" required aria-describedby="{{.}}-import-hint">
    <p class="hint" id="{{.}}-import-hint">{{if eq . "teachers"}}{{t "The first row names the columns: “NOME” (first name) and “COGNOME” (surname), and if you like “ORE” (the weekly hours of the contract); other columns are ignored."}}{{else if eq . "activities"}}{{t "The first row names the columns: “CLASSE” (the class), “MATERIA” (the subject), “DOCENTE” (the teacher as “Surname Name”, the surname alone or the user name; empty for none) and “ORE” (weekly hours), each matched by name. A row that names nothing or more than one record stops the import, and nothing is stored; other columns are ignored."}}{{else}}{{t "The first row names the columns: “NOME” (name); other columns are ignored."}}{{end}}</p>
    <div class="import-preview" data-import-preview hidden></div>
    <div class="form-buttons"><button type="submit">{{t "Import"}}</button></div>
  </form>
</section>
{{template "import-texts"}}
<script type="module" src="/js/import.js"></script>
{{end}}
