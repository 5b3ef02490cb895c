// A school's FET file brought in: upload, preview, import in one transaction, and the refusals.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createDatabase, get, sql, startServer } from '../support/server.mjs';
import { cookie } from '../support/pages.mjs';

const database = 'http_timetable_import';
let s;
before(async () => { s = await startServer({ database: createDatabase(database) }); });
after(async () => { await s?.stop(); });
beforeEach(() => {
  sql('DELETE FROM activities; DELETE FROM teachers; DELETE FROM classes; DELETE FROM subjects; '
    + 'DELETE FROM teacher_unavailable; DELETE FROM teacher_classes; DELETE FROM teacher_subjects', database);
});

const rows = (query) => sql(query, database);
const count = (table) => Number(rows(`SELECT COUNT(*) FROM ${table}`)[0][0]);

const esc = (t) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
const teacher = 'O\'Neil, "Bob" & <Co>';
const subject = 'Maths & <Physics>';

// Two days of three periods; a year of two groups (one with subgroups), a split activity with a
// block, an activity of two teachers for the whole year, a subgroup's lesson, availability.
function school({ version = '6.5.3', subjectName = subject, days = ['Lun', 'Mar'] } = {}) {
  return `<?xml version="1.0" encoding="UTF-8"?>
<fet version="${version}">
<Mode>Official</Mode>
<Institution_Name>Liceo "Test"</Institution_Name>
<Days_List><Number_of_Days>${days.length}</Number_of_Days>${days.map((d) => `<Day><Name>${d}</Name></Day>`).join('')}</Days_List>
<Hours_List><Number_of_Hours>3</Number_of_Hours><Hour><Name>07:50</Name></Hour><Hour><Name>08:50</Name></Hour><Hour><Name>09:55</Name></Hour></Hours_List>
<Subjects_List><Subject><Name>${esc(subjectName)}</Name></Subject><Subject><Name>Art</Name></Subject></Subjects_List>
<Teachers_List><Teacher><Name>${esc(teacher)}</Name></Teacher><Teacher><Name>Rossi</Name></Teacher></Teachers_List>
<Students_List><Year><Name>1</Name>
  <Group><Name>1 A</Name><Subgroup><Name>1 A x</Name></Subgroup><Subgroup><Name>1 A y</Name></Subgroup></Group>
  <Group><Name>1 B, sera</Name></Group></Year></Students_List>
<Activities_List>
<Activity><Teacher>${esc(teacher)}</Teacher><Subject>${esc(subjectName)}</Subject><Students>1 A</Students><Duration>2</Duration><Total_Duration>3</Total_Duration><Id>1</Id><Activity_Group_Id>1</Activity_Group_Id><Active>true</Active></Activity>
<Activity><Teacher>${esc(teacher)}</Teacher><Subject>${esc(subjectName)}</Subject><Students>1 A</Students><Duration>1</Duration><Total_Duration>3</Total_Duration><Id>2</Id><Activity_Group_Id>1</Activity_Group_Id><Active>true</Active></Activity>
<Activity><Teacher>Rossi</Teacher><Teacher>${esc(teacher)}</Teacher><Subject>Art</Subject><Students>1</Students><Duration>1</Duration><Total_Duration>1</Total_Duration><Id>3</Id><Activity_Group_Id>0</Activity_Group_Id><Active>true</Active></Activity>
<Activity><Teacher>Rossi</Teacher><Subject>Art</Subject><Students>1 A y</Students><Duration>1</Duration><Total_Duration>1</Total_Duration><Id>4</Id><Activity_Group_Id>0</Activity_Group_Id><Active>true</Active></Activity>
</Activities_List>
<Time_Constraints_List>
<ConstraintBasicCompulsoryTime><Weight_Percentage>100</Weight_Percentage><Active>true</Active></ConstraintBasicCompulsoryTime>
<ConstraintTeacherNotAvailableTimes><Weight_Percentage>100</Weight_Percentage><Teacher>Rossi</Teacher><Number_of_Not_Available_Times>1</Number_of_Not_Available_Times>
  <Not_Available_Time><Day>Mar</Day><Hour>09:55</Hour></Not_Available_Time><Active>true</Active></ConstraintTeacherNotAvailableTimes>
<ConstraintTeacherMaxDaysPerWeek><Weight_Percentage>100</Weight_Percentage><Teacher_Name>Rossi</Teacher_Name><Max_Days_Per_Week>2</Max_Days_Per_Week><Active>true</Active></ConstraintTeacherMaxDaysPerWeek>
<ConstraintStudentsMaxGapsPerWeek><Weight_Percentage>100</Weight_Percentage><Max_Gaps>1</Max_Gaps><Active>true</Active></ConstraintStudentsMaxGapsPerWeek>
<ConstraintBreakTimes><Weight_Percentage>100</Weight_Percentage><Number_of_Break_Times>1</Number_of_Break_Times><Break_Time><Day>Lun</Day><Hour>09:55</Hour></Break_Time><Active>true</Active></ConstraintBreakTimes>
</Time_Constraints_List>
</fet>
`;
}

function upload(text, name = 'school.fet') {
  const form = new FormData();
  form.append('fet_file', new Blob([text], { type: 'application/xml' }), name);
  return get(s, '/timetable/import', { method: 'POST', headers: { Cookie: cookie() }, body: form });
}

const unescape = (t) => t.replace(/&#34;/g, '"').replace(/&#39;/g, '\'').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');

// The file the preview carries on to its confirm button.
function carried(html) {
  const m = /<input type="hidden" name="fet" value="([^"]*)">/.exec(html);
  assert.ok(m, 'the preview carries the file');
  return unescape(m[1]);
}

function confirm(text) {
  const form = new FormData();
  form.append('fet', text);
  return get(s, '/timetable/import/confirm', { method: 'POST', headers: { Cookie: cookie() }, body: form });
}

test('the form is there and the timetable page links to it', async () => {
  const form = await get(s, '/timetable/import', { headers: { Cookie: cookie() } });
  assert.equal(form.status, 200);
  assert.match(await form.text(), /<input id="fet_file" name="fet_file" type="file"/);
  const page = await (await get(s, '/timetable', { headers: { Cookie: cookie() } })).text();
  assert.match(page, /href="\/timetable\/import"/);
});

test('a file is previewed, then imported whole with its names, lessons, shared lessons, week and availability', async () => {
  rows("INSERT INTO classes (name, created_at, updated_at) VALUES ('1 A', NOW(), NOW())");
  const preview = await upload(school());
  const html = await preview.text();
  assert.equal(preview.status, 200, html);
  assert.equal(count('teachers'), 0, 'the preview stores nothing');
  assert.match(html, /Liceo &#34;Test&#34;/);
  assert.ok(html.includes('O&#39;Neil, &#34;Bob&#34; &amp; &lt;Co&gt;'));
  assert.match(html, /07:50 07:50–08:50, 08:50 08:50–09:50, 09:55 09:55–10:55/);
  assert.match(html, /Classes: 1 A<\/li>/, 'the class already there is named');
  assert.match(html, /Break times<\/td><td>solvia&#39;s week has no breaks/);
  assert.match(html, /Import 2 teachers, 1 class, 2 subjects and 4 activities/);

  const imported = await confirm(carried(html));
  assert.equal(imported.status, 303, await imported.text());
  assert.equal(imported.headers.get('location'), '/timetable');
  assert.deepEqual(rows('SELECT name, surname, username, max_days FROM teachers ORDER BY surname'),
    [['', teacher, 'o\'neil,"bob"&<co>'.replace(/'/g, ''), '0'], ['', 'Rossi', 'rossi', '2']]);
  assert.deepEqual(rows('SELECT name FROM classes ORDER BY name'), [['1 A'], ['1 B, sera']]);
  const activities = rows(`SELECT c.name, s.name, COALESCE(t.surname, '-'), a.hours, a.lessons, a.shared_group
    FROM activities a JOIN classes c ON c.id = a.class_id JOIN subjects s ON s.id = a.subject_id
    LEFT JOIN teachers t ON t.id = a.teacher_id ORDER BY a.id`);
  assert.deepEqual(activities.map((a) => a.slice(0, 5)), [
    ['1 A', subject, teacher, '3', '2+1'],
    ['1 A', 'Art', 'Rossi', '1', ''],
    ['1 B, sera', 'Art', teacher, '1', ''],
    ['1 A', 'Art', 'Rossi', '1', ''],
  ]);
  assert.equal(activities[0][5], '0');
  assert.notEqual(activities[1][5], '0');
  assert.equal(activities[1][5], activities[2][5], 'the two teachers of the year teach together');
  assert.equal(activities[3][5], '0');
  assert.deepEqual(rows('SELECT day, period FROM teacher_unavailable'), [['1', '2']]);
  assert.deepEqual(rows('SELECT days FROM week_settings'), [['2']]);
  assert.deepEqual(rows('SELECT starts, ends FROM week_periods ORDER BY period'),
    [['07:50', '08:50'], ['08:50', '09:50'], ['09:55', '10:55']]);
  assert.deepEqual(rows("SELECT weight, max_value FROM timetable_rules WHERE name = 'students_gaps'"), [['100', '1']]);
  assert.deepEqual(rows("SELECT weight FROM timetable_rules WHERE name = 'different_days'"), [['0']]);
});

test('the school exported after an import reads back with the same names', async () => {
  const html = await (await upload(school())).text();
  assert.equal((await confirm(carried(html))).status, 303);
  const exported = await (await get(s, '/export/timetable.fet', { headers: { Cookie: cookie() } })).text();
  const again = await upload(exported, 'timetable.fet');
  assert.equal(again.status, 200);
  const back = await again.text();
  for (const name of [teacher, subject, '1 B, sera'])
    assert.ok(back.includes(name.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&#34;').replace(/'/g, '&#39;')), name);
});

test('a file that cannot be taken is refused with the reason, and nothing is stored', async () => {
  const cases = [
    ['name,surname\nAda,Rossi\n', 'the file is not XML'],
    ['<?xml version="1.0"?><school/>', 'the file is XML but not FET&#39;s: its root is &lt;school&gt;, not &lt;fet&gt;'],
    [school({ version: '4.0.1' }), 'the file is from FET version &#34;4.0.1&#34;'],
    [school({ days: ['Lun', 'Mar', 'Mer', 'Gio', 'Ven', 'Sab', 'Dom', 'Extra'] }), "solvia&#39;s week cannot hold the file&#39;s: Days must be between 1 and 7."],
    ['', 'no FET file was chosen'],
    [school({ subjectName: 'Ä'.repeat(256) }), `the name &#34;${'Ä'.repeat(20)}…&#34; is longer than 255 characters`],
  ];
  for (const [text, reason] of cases) {
    const r = await upload(text);
    assert.equal(r.status, 400, reason);
    assert.ok((await r.text()).includes(`The file was not imported: ${reason}`), reason);
  }
  const huge = await upload(`${school().slice(0, -7)}<!--${'x'.repeat(100 << 20)}--></fet>`);
  assert.equal(huge.status, 400);
  assert.match(await huge.text(), /The file was not imported: the file holds 10\d{7} bytes; FET files of up to 8 MB are read/);
  const tampered = await confirm(school({ version: '9.0.0' }));
  assert.equal(tampered.status, 400);
  for (const table of ['teachers', 'classes', 'subjects', 'activities']) assert.equal(count(table), 0, table);
});

test('an import that fails part way stores nothing', async () => {
  // The activities go in last: failing the first of them undoes the teachers, classes and week.
  const week = rows('SELECT days FROM week_settings');
  const html = await (await upload(school())).text();
  rows("CREATE TRIGGER refuse_activity BEFORE INSERT ON activities FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
  const r = await confirm(carried(html));
  rows('DROP TRIGGER refuse_activity');
  assert.equal(r.status, 500);
  for (const table of ['teachers', 'classes', 'subjects', 'activities', 'teacher_unavailable']) assert.equal(count(table), 0, table);
  assert.deepEqual(rows('SELECT days FROM week_settings'), week);
});
