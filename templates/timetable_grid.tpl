{{define "title"}}{{.Grid.Title}} &middot; {{t "Timetable"}} &middot; solvia{{end}}
{{define "nav-timetable"}}page{{end}}
{{define "content"}}
<link rel="stylesheet" href="/timetable.css">
<script type="module" src="/timetable.js"></script>
<article class="timetable-sheet">
  <header class="timetable-sheet-head">
    <h1>{{.Grid.Title}}</h1>
    <p class="hint">{{if eq .Kind "Class"}}{{tn "Class timetable, {1} period a week; version {2} of {3}." "Class timetable, {1} periods a week; version {2} of {3}." .Grid.Hours .Version .GeneratedAt}}{{else}}{{tn "Teacher timetable, {1} period a week; version {2} of {3}." "Teacher timetable, {1} periods a week; version {2} of {3}." .Grid.Hours .Version .GeneratedAt}}{{end}}</p>
    <p class="timetable-no-print"><a href="/timetable">{{t "Back to the timetable"}}</a>
      <button type="button" class="secondary" data-print hidden>{{t "Print"}}</button></p>
  </header>
  <div class="timetable-no-print">
  {{template "notice" .Notice}}
  {{with .Refusal}}<div class="error" role="alert"><p>{{.}}</p>
    {{with $.Reasons}}<ul class="timetable-causes">{{range .}}<li>{{.}}</li>{{end}}</ul>{{end}}
  </div>{{end}}
  {{with .Warnings}}<div class="alert timetable-warning" role="alert">
    <p>{{t "{1} breaks a rule that is kept only when it can be:" $.Doing}}</p>
    <ul class="timetable-causes">{{range .}}<li>{{.}}</li>{{end}}</ul>
    <form method="post" action="{{$.Path}}" class="timetable-actions">
      <input type="hidden" name="version" value="{{$.Version}}">
      <input type="hidden" name="action" value="{{$.Action}}">
      <input type="hidden" name="lesson" value="{{$.Lesson}}">
      <input type="hidden" name="to" value="{{$.To}}">
      <input type="hidden" name="with" value="{{$.With}}">
      <input type="hidden" name="accept" value="1">
      <button type="submit">{{t "Make the change anyway"}}</button>
      <a href="{{$.Path}}">{{t "Leave it as it is"}}</a>
    </form>
  </div>{{end}}
  </div>
  <div class="timetable-scroll" tabindex="0" role="region" aria-label="{{t "Week of {1}" .Grid.Title}}">
  {{template "timetable-week" .Grid}}
  </div>
  <section class="timetable-no-print timetable-change" aria-labelledby="change-title">
    <h2 id="change-title">{{t "Change the week"}}</h2>
    <p class="hint">{{t "Move a lesson to another period or swap it with another lesson; each change makes a new version of the timetable."}}
      {{t "A locked lesson stays where it is when the timetable is generated around the locked lessons."}}
      <span data-drag-hint hidden>{{t "You can also drag a lesson in the grid onto another period or lesson."}}</span></p>
    <ul class="timetable-change-list">
    {{range $l := .Lessons}}
      <li>
        <form method="post" action="{{$.Path}}" data-lesson-form="{{$l.Key}}">
          <input type="hidden" name="version" value="{{$.Version}}">
          <input type="hidden" name="lesson" value="{{$l.Key}}">
          <p class="timetable-change-name"><strong>{{$l.Name}}</strong>, {{$l.At}}{{if $l.Locked}} {{t "(locked)"}}{{end}}</p>
          {{if $l.Locked}}
          <button type="submit" name="action" value="unlock" class="secondary small">{{t "Unlock"}}</button>
          {{else}}
          <span class="timetable-change-row">
            <select name="to" aria-label="{{t "Move {1}, {2}, to" $l.Name $l.At}}">{{range $.Slots}}<option value="{{.Value}}"{{if eq .Value $l.Slot}} selected{{end}}>{{.Label}}</option>{{end}}</select>
            <button type="submit" name="action" value="move" class="small">{{t "Move"}}</button>
          </span>
          <span class="timetable-change-row">
            <select name="with" aria-label="{{t "Swap {1}, {2}, with" $l.Name $l.At}}">{{range $.Lessons}}{{if ne .Key $l.Key}}<option value="{{.Key}}">{{.Name}}, {{.At}}</option>{{end}}{{end}}</select>
            <button type="submit" name="action" value="swap" class="small">{{t "Swap"}}</button>
          </span>
          <button type="submit" name="action" value="lock" class="secondary small">{{t "Lock here"}}</button>
          {{end}}
        </form>
      </li>
    {{end}}
    </ul>
  </section>
</article>
{{end}}
