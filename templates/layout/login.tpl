{{define "login"}}<!DOCTYPE html>
<html lang="{{lang}}">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>{{t "Log in"}} &middot; solvia</title>
  <link rel="stylesheet" href="/style.css">
</head>
<body class="login-page">
  <main class="login-box">
    <h1>solvia</h1>
    {{block "content" .}}{{end}}
  </main>
  <footer class="site-footer">{{template "language-choice"}}</footer>
</body>
</html>
{{end}}
