{{/* The frame of every page. A page marks its menu entry current by defining "nav-<entry>" as
     "page" (the default "false" leaves it plain), e.g. {{define "nav-teachers"}}page{{end}}. */}}
{{define "base"}}<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>{{block "title" .}}solvia{{end}}</title>
  <link rel="stylesheet" href="/style.css">
  <link rel="stylesheet" href="/print.css" media="print">
  <script type="module" src="/app.js"></script>
</head>
<body>
  <a class="skip-link" href="#content">Skip to content</a>
  <header class="site-header">
    <a class="brand" href="/">solvia</a>
    <nav aria-label="Main">
      <ul>
        <li><a href="/" aria-current="{{block "nav-dashboard" .}}false{{end}}">Dashboard</a></li>
        <li><a href="/teachers" aria-current="{{block "nav-teachers" .}}false{{end}}">Teachers</a></li>
        <li><a href="/classes" aria-current="{{block "nav-classes" .}}false{{end}}">Classes</a></li>
        <li><a href="/subjects" aria-current="{{block "nav-subjects" .}}false{{end}}">Subjects</a></li>
        <li><a href="/activities" aria-current="{{block "nav-activities" .}}false{{end}}">Activities</a></li>
        <li><a href="/timetable" aria-current="{{block "nav-timetable" .}}false{{end}}">Timetable</a></li>
        <li><a href="/school/1" aria-current="{{block "nav-school" .}}false{{end}}">School</a></li>
        <li><a href="/documents" aria-current="{{block "nav-documents" .}}false{{end}}">Documents</a></li>
      </ul>
    </nav>
    <a class="logout" href="/logout">Log out</a>
  </header>
  <main id="content" tabindex="-1">
    {{block "content" .}}{{end}}
  </main>
  <footer class="site-footer">solvia &middot; the school's teaching organisation</footer>
</body>
</html>
{{end}}
