{{define "base"}}<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>{{block "title" .}}solvia{{end}}</title>
  <link rel="stylesheet" href="/style.css">
  <script src="/app.js" defer></script>
</head>
<body>
  <header class="site-header">
    <a class="brand" href="/">solvia</a>
    <nav aria-label="Main">
      <ul>
        <li><a href="/">Dashboard</a></li>
        <li><a href="/teachers">Teachers</a></li>
        <li><a href="/classes">Classes</a></li>
        <li><a href="/subjects">Subjects</a></li>
        <li><a href="/activities">Activities</a></li>
        <li><a href="/school/1">School</a></li>
        <li><a href="/documents">Documents</a></li>
      </ul>
    </nav>
    <a class="logout" href="/logout">Log out</a>
  </header>
  <main id="content">
    {{block "content" .}}{{end}}
  </main>
  <footer class="site-footer">solvia &middot; the school's teaching organisation</footer>
</body>
</html>
{{end}}
