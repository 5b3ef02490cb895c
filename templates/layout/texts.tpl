{{/* The page scripts' texts in the page's language, read by dist/js/texts.js: a key names each
     text; a plural is the pair of its forms for 1 and for 2. A script asks for a key with
     text("key", …) or plural("key", n, …); scripts/catalogue checks every key it asks for is
     here. JSON inside a data block (not run, so the page's script policy allows it). */}}
{{define "texts"}}<script type="application/json" id="page-texts">{
  "confirm.delete": {{t "Delete"}},
  "confirm.cancel": {{t "Cancel"}},
  "delete.question": {{t "Delete this record?"}},
  "delete.failed": {{t "Not deleted: {1}"}},
  "reply.status": {{t "The server answered {1}."}},
  "list.shown": {{t "{1} of {2}"}},
  "teacher.taken": {{t "Another teacher already has the user name {1}."}},
  "links.question": {{t "Remove {1}?"}},
  "links.remove": {{t "Remove"}},
  "timetable.running": {{t "FET is running: {1} s of at most {2} s."}},
  "timetable.placed": {{t "{1} of {2} lessons placed (at most {3} so far)."}},
  "timetable.details": {{t "FET's own words"}},
  "timetable.unread": {{t "The progress cannot be read: {1}"}},
  "timetable.saved": {{t "Saved."}}
}</script>{{end}}
