{{/* A teacher's assigned hours (CurrHours) against the contract (Hours): a bar and a word. "." is
     the teacher. Written without white space between its parts: the teachers list repeats it on
     every row, and the flex box spaces them. */}}
{{define "workload"}}<div class="load">
  {{- if .Hours}}<meter class="load-bar" max="{{.Hours}}" value="{{.CurrHours}}" aria-hidden="true"></meter>{{end -}}
  <span>{{.CurrHours}}&thinsp;/&thinsp;{{if .Hours}}{{.Hours}}{{else}}&ndash;{{end}}&nbsp;{{t "h"}}</span>
  {{- if not .Hours}}<span class="badge none">{{t "no contract hours"}}</span>{{else if gt .CurrHours .Hours}}<span class="badge over">{{t "over"}}</span>{{else if lt .CurrHours .Hours}}<span class="badge under">{{t "under"}}</span>{{else}}<span class="badge ok">{{t "full"}}</span>{{end -}}
</div>{{end}}
