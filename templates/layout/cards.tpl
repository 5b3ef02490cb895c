{{/* The four counts of the records, each a link to its list; "." holds NumOfTeachers,
     NumOfSubjects, NumOfClasses and NumOfActivities (the dashboard and the school page). */}}
{{define "record-cards"}}<ul class="cards" aria-label="{{t "Records"}}">
  <li><a class="card" href="/teachers"><span class="figure">{{num .NumOfTeachers}}</span> <span class="label">{{t "Teachers"}}</span></a></li>
  <li><a class="card" href="/subjects"><span class="figure">{{num .NumOfSubjects}}</span> <span class="label">{{t "Subjects"}}</span></a></li>
  <li><a class="card" href="/classes"><span class="figure">{{num .NumOfClasses}}</span> <span class="label">{{t "Classes"}}</span></a></li>
  <li><a class="card" href="/activities"><span class="figure">{{num .NumOfActivities}}</span> <span class="label">{{t "Activities"}}</span></a></li>
</ul>{{end}}
