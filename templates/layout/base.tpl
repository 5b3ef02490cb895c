{{/* The frame of every page. A page marks its menu entry current by defining "nav-<entry>" as
     "page" (the default "false" leaves it plain), e.g. {{define "nav-teachers"}}page{{end}}. */}}
{{define "base"}}<!DOCTYPE html>
<html lang="{{lang}}">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>{{block "title" .}}solvia{{end}}</title>
  <link rel="stylesheet" href="/style.css">
  <link rel="stylesheet" href="/print.css" media="print">
  {{template "texts"}}
  <script type="module" src="/app.js"></script>
</head>
<body>
  <a class="skip-link" href="#content">{{t "Skip to content"}}</a>
  <header class="site-header">
    <a class="brand" href="/">solvia</a>
    <nav aria-label="{{t "Main"}}">
      <ul>
        <li><a href="/" aria-current="{{block "nav-dashboard" .}}false{{end}}">{{t "Dashboard"}}</a></li>
        <li><a href="/teachers" aria-current="{{block "nav-teachers" .}}false{{end}}">{{t "Teachers"}}</a></li>
        <li><a href="/classes" aria-current="{{block "nav-classes" .}}false{{end}}">{{t "Classes"}}</a></li>
        <li><a href="/subjects" aria-current="{{block "nav-subjects" .}}false{{end}}">{{t "Subjects"}}</a></li>
        <li><a href="/activities" aria-current="{{block "nav-activities" .}}false{{end}}">{{t "Activities"}}</a></li>
        <li><a href="/timetable" aria-current="{{block "nav-timetable" .}}false{{end}}">{{t "Timetable"}}</a></li>
        <li><a href="/school/1" aria-current="{{block "nav-school" .}}false{{end}}">{{t "School"}}</a></li>
        <li><a href="/documents" aria-current="{{block "nav-documents" .}}false{{end}}">{{t "Documents"}}</a></li>
      </ul>
    </nav>
    <a class="logout" href="/logout">{{t "Log out"}}</a>
  </header>
  <main id="content" tabindex="-1">
    {{block "content" .}}{{end}}
  </main>
  <footer class="site-footer">
    <span>solvia &middot; {{t "the school's teaching organisation"}}</span>
    {{template "language-choice"}}
  </footer>
</body>
</html>
{{end}}
{{/* The person's choice of language, kept in a cookie by POST /language; it goes back to the
     page it was made on (the Referer). */}}
{{define "language-choice"}}<form class="language-choice" method="post" action="/language">
      <label for="language-choice">{{t "Language"}}</label>
      <select id="language-choice" name="lang">{{range langs}}<option value="{{.}}" lang="{{.}}"{{if eq . lang}} selected{{end}}>{{langname .}}</option>{{end}}</select>
      <button type="submit" class="small secondary">{{t "Change"}}</button>
    </form>{{end}}
