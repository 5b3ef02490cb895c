{{define "content"}}
<form method="post" action="/login" class="form">
  <h2>{{t "Log in"}}</h2>
  {{with .}}{{with .Error}}<p class="error" role="alert">{{.}}</p>{{end}}{{end}}
  <label for="username">{{t "User name"}}</label>
  <input id="username" name="username" type="text" autocomplete="username" required autofocus>
  <label for="password">{{t "Password"}}</label>
  <input id="password" name="password" type="password" autocomplete="current-password" required>
  <button type="submit">{{t "Log in"}}</button>
</form>
{{end}}
