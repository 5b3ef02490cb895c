// Covering absent teachers on a generated timetable of a realistic school: every teacher offered
// for a lesson is really free and available then (checked against the timetable, the unavailable
// periods, the day's absences and covers), nobody who is is left out, the ranking follows its
// order, a click stores the cover with its own copy, and bad input is refused with nothing stored.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createDatabase, sql, startServer } from '../support/server.mjs';
import { dataTemplatesFolder, pageData, send } from '../support/pages.mjs';
import { fillSchool, generate, lessons } from '../support/school.mjs';

const database = 'http_cover';
const day = '2026-09-15';  // a Tuesday: the week's day 1
const weekday = 1;
let s;
let cwd;
let timetable;
before(async () => {
  cwd = dataTemplatesFolder(['cover', 'teachers_show']);
  s = await startServer({ database: createDatabase(database), cwd });
  fillSchool(database);
  timetable = await generate(s, database);
  const year = await post('/timetable/year', {
    first_day: '2026-09-14', last_day: '2027-06-10', time_zone: 'Europe/Rome', holidays: '2026-11-02',
  });
  assert.equal(year.status, 303);
  // Covers earlier this month, so that the ranking's last key differs between teachers.
  for (const [teacher, count] of [[3, 2], [8, 1], [11, 3], [16, 1], [22, 2]]) {
    for (let i = 0; i < count; i++) {
      sql(`INSERT INTO covers (timetable_id, day, period, starts, ends, activity_id, class_id, class, subject_id, subject,
             absent_id, absent, covering_id, covering) VALUES (${timetable}, '2026-09-14', ${i}, '08:00', '08:55', ${1000 + teacher * 10 + i},
             1, '1A', 1, 'Subject 1', 30, 'Teacher30 Ada30', ${teacher}, 'Teacher${String(teacher).padStart(2, '0')} Ada${teacher}')`, database);
    }
  }
});
after(async () => {
  await s?.stop();
  fs.rmSync(cwd, { recursive: true, force: true });
});

const rows = (query) => sql(query, database);
function post(target, fields = {}) {
  return send(s, target, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields).toString(),
  });
}
const coverPage = async (date = day) => pageData(await send(s, `/cover/${date}`), 'cover');

async function refused(reply) {
  assert.equal(reply.status, 422);
  const m = /^<script>cover=\n(.*)\n<\/script>$/s.exec(await reply.text());
  return JSON.parse(m[1]).Error;
}

// Who really may cover the lesson, from the database alone, with the ranking's keys.
function qualified(all, lesson) {
  const absent = rows(`SELECT teacher_id, period FROM cover_absences WHERE day = '${day}'`).map((r) => r.join('.'));
  const unavailable = rows('SELECT teacher_id, day, period FROM teacher_unavailable').map((r) => r.join('.'));
  const covering = rows(`SELECT covering_id FROM covers WHERE day = '${day}' AND period = ${lesson.Period} AND activity_id <> ${lesson.ActivityID}`).map((r) => Number(r[0]));
  const month = new Map(rows(`SELECT covering_id, COUNT(*) FROM covers WHERE day BETWEEN '2026-09-01' AND '${day}' GROUP BY covering_id`).map(([t, n]) => [Number(t), Number(n)]));
  const cls = all.find((l) => l.activity === lesson.ActivityID).cls;
  const subject = all.find((l) => l.activity === lesson.ActivityID).subject;
  const out = [];
  for (const [id] of rows('SELECT id FROM teachers WHERE deleted_at IS NULL').map((r) => r.map(Number))) {
    const busy = all.some((l) => l.teacher === id && l.day === weekday && l.period <= lesson.Period && lesson.Period < l.period + l.length);
    if (id === lesson.AbsentID || busy || unavailable.includes(`${id}.${weekday}.${lesson.Period}`)
      || absent.includes(`${id}.${lesson.Period}`) || covering.includes(id)) continue;
    out.push({
      ID: id,
      TeachesClass: all.some((l) => l.teacher === id && l.cls === cls),
      TeachesSubject: all.some((l) => l.teacher === id && l.subject === subject),
      MonthCovers: month.get(id) ?? 0,
    });
  }
  return out;
}

const rank = (c) => [c.TeachesClass ? 0 : 1, c.TeachesSubject ? 0 : 1, c.MonthCovers];
function inOrder(a, b) {
  const [x, y] = [rank(a), rank(b)];
  for (let i = 0; i < 3; i++) if (x[i] !== y[i]) return x[i] < y[i];
  return a.Name.toLowerCase() <= b.Name.toLowerCase();
}

function checkSuggestions(page, all) {
  let compared = 0;
  for (const lesson of page.Lessons) {
    const offered = [...lesson.Candidates, ...lesson.More];
    const expected = qualified(all, lesson).filter((c) => c.ID !== lesson.CoveringID);
    assert.deepEqual(offered.map(({ ID, TeachesClass, TeachesSubject, MonthCovers }) => ({ ID, TeachesClass, TeachesSubject, MonthCovers }))
      .sort((a, b) => a.ID - b.ID), expected.sort((a, b) => a.ID - b.ID), `period ${lesson.Number} ${lesson.Class}`);
    for (let i = 1; i < offered.length; i++) assert.ok(inOrder(offered[i - 1], offered[i]), `${offered[i - 1].Name} before ${offered[i].Name}`);
    compared += offered.length;
  }
  return compared;
}

test('a bad date, a day outside the school year or a holiday, and a teacher without lessons then are refused, nothing stored', async () => {
  const all = lessons(database);
  const tuesday = all.filter((l) => l.day === weekday);
  const teaching = tuesday[0].teacher;
  // A teacher's free period that day.
  const free = [0, 1, 2, 3, 4, 5].find((p) => !tuesday.some((l) => l.teacher === teaching && l.period <= p && p < l.period + l.length));
  const cases = [
    ['2026-02-30', { teacher_id: teaching }, /"2026-02-30" is not a date/],
    ['yesterday', { teacher_id: teaching }, /"yesterday" is not a date/],
    ['2027-07-01', { teacher_id: teaching }, /is outside the school year \(2026-09-14 to 2027-06-10\)/],
    ['2026-11-02', { teacher_id: teaching }, /Monday, November 2, 2026 is a holiday/],
    ['2026-09-19', { teacher_id: teaching }, /Saturday, September 19, 2026 is not a day of the week/],
    [day, { teacher_id: 999 }, /^Teacher: choose the teacher who is absent/],
    [day, [['teacher_id', teaching], ['period', '9']], /^Periods: "9" is not a period of the day/],
    [day, [['teacher_id', teaching], ['period', String(free)]], /has no lessons on Tuesday, September 15, 2026 in the periods ticked/],
  ];
  const idle = rows('SELECT id FROM teachers').map((r) => Number(r[0])).find((t) => !tuesday.some((l) => l.teacher === t));
  if (idle) cases.push([day, { teacher_id: idle }, /has no lessons on Tuesday, September 15, 2026: there is nothing to cover/]);
  for (const [date, fields, says] of cases) {
    assert.match(await refused(await post(`/cover/${date}/absent`, fields)), says, `${date} ${JSON.stringify(fields)}`);
  }
  assert.match(await refused(await send(s, '/cover/2026-13-01')), /not a date/);
  assert.match(await refused(await post(`/cover/${day}/assign`, { activity_id: 1, period: 0, teacher_id: 2 })), /not one to cover on this day/);
  assert.deepEqual(rows('SELECT COUNT(*) FROM cover_absences'), [['0']]);
  assert.deepEqual(rows(`SELECT COUNT(*) FROM covers WHERE day = '${day}'`), [['0']]);
});

test('every teacher offered is free and available then, nobody who is is missing, and the ranking holds', async () => {
  const all = lessons(database);
  const tuesday = all.filter((l) => l.day === weekday);
  const byTeacher = new Map();
  for (const l of tuesday) byTeacher.set(l.teacher, [...(byTeacher.get(l.teacher) ?? []), l]);
  const [whole] = [...byTeacher.entries()].sort((a, b) => b[1].length - a[1].length);
  assert.equal((await post(`/cover/${day}/absent`, { teacher_id: String(whole[0]) })).status, 303);
  // The second absent only in the periods of a lesson at the time of the first one's last.
  const last = whole[1].reduce((a, b) => (b.period > a.period ? b : a));
  const first = tuesday.find((l) => l.teacher !== whole[0] && l.period === last.period);
  const some = [first.teacher];
  const ticked = Array.from({ length: first.length }, (_, i) => ['period', String(first.period + i)]);
  assert.equal((await post(`/cover/${day}/absent`, [['teacher_id', String(some[0])], ...ticked])).status, 303);

  let page = await coverPage();
  const periodsOf = (ls) => ls.reduce((n, l) => n + l.length, 0);
  assert.equal(page.Lessons.length, periodsOf(whole[1]) + first.length);
  assert.ok(page.Lessons.every((l) => l.Candidates.length > 0), 'someone can cover each lesson');
  assert.ok(checkSuggestions(page, all) > 50);
  const offeredAll = page.Lessons.flatMap((l) => [...l.Candidates, ...l.More]);
  for (const [what, some] of [['a teacher of the class', (c) => c.TeachesClass], ['one of the subject only', (c) => !c.TeachesClass && c.TeachesSubject],
    ['one with covers this month', (c) => c.MonthCovers > 0], ['one with none', (c) => c.MonthCovers === 0]]) {
    assert.ok(offeredAll.some(some), `${what} is offered`);
  }

  // One click assigns; the teacher then covers nothing else in that period, and counts a cover
  // more this month for the rest of the day.
  const lesson = page.Lessons[0];
  const chosen = lesson.Candidates[0];
  assert.equal((await post(`/cover/${day}/assign`, { activity_id: lesson.ActivityID, period: lesson.Period, teacher_id: chosen.ID })).status, 303);
  assert.deepEqual(rows(`SELECT timetable_id, period, class, subject, absent_id, covering_id FROM covers WHERE day = '${day}'`),
    [[String(timetable), String(lesson.Period), lesson.Class, lesson.Subject, String(lesson.AbsentID), String(chosen.ID)]]);
  page = await coverPage();
  assert.equal(page.Lessons[0].Covering, chosen.Name);
  for (const other of page.Lessons.slice(1)) {
    const offered = [...other.Candidates, ...other.More];
    if (other.Period === lesson.Period) assert.ok(!offered.some((c) => c.ID === chosen.ID));
    const again = offered.find((c) => c.ID === chosen.ID);
    if (again) assert.equal(again.MonthCovers, chosen.MonthCovers + 1);
  }
  checkSuggestions(page, all);
  assert.deepEqual(page.Sheet.Rows.map((r) => r.Covering).filter(Boolean), [chosen.Name]);
  assert.equal(page.Sheet.Uncovered, page.Lessons.length - 1);

  // A teacher who teaches in that period cannot be assigned; nothing changes.
  const busy = tuesday.find((l) => l.period <= lesson.Period && lesson.Period < l.period + l.length && l.teacher !== lesson.AbsentID);
  const message = await refused(await post(`/cover/${day}/assign`, { activity_id: lesson.ActivityID, period: lesson.Period, teacher_id: busy.teacher }));
  assert.match(message, /cannot cover period .*: they are not free and available then/);
  assert.deepEqual(rows(`SELECT covering_id FROM covers WHERE day = '${day}'`), [[String(chosen.ID)]]);

  // Two people giving one teacher two lessons of a period at once: one of them is refused.
  const free = page.Lessons.filter((l) => !l.Covering);
  const offers = (l) => [...l.Candidates, ...l.More];
  const pair = free.flatMap((a) => free.filter((b) => b.Period === a.Period && b.ActivityID > a.ActivityID).map((b) => [a, b]))
    .find(([a, b]) => offers(a).some((c) => offers(b).some((d) => d.ID === c.ID)));
  assert.ok(pair, 'two lessons of one period with a teacher who could take either');
  {
    const both = offers(pair[0]).find((c) => offers(pair[1]).some((d) => d.ID === c.ID));
    const replies = await Promise.all(pair.map((l) => post(`/cover/${day}/assign`, { activity_id: l.ActivityID, period: l.Period, teacher_id: both.ID })));
    assert.deepEqual(replies.map((r) => r.status).sort(), [303, 422]);
    assert.deepEqual(rows(`SELECT COUNT(*) FROM covers WHERE day = '${day}' AND covering_id = ${both.ID}`), [['1']]);
    rows(`DELETE FROM covers WHERE day = '${day}' AND covering_id = ${both.ID}`);
  }

  // Covers stay readable from their own copy when the timetable they were made on is gone.
  const teacherPage = await pageData(await send(s, `/teachers/${chosen.ID}`), 'teachers_show');
  assert.equal(teacherPage.Calendar.Covers.Year, chosen.MonthCovers + 1);
  const csv = await (await send(s, '/export/covers.csv')).text();
  assert.match(csv.split('\n')[0], /^COGNOME,NOME,USERNAME,SUPPLENZE_MESE,SUPPLENZE_ANNO/);
  assert.ok(csv.includes(`,u${chosen.ID},0,${chosen.MonthCovers + 1}`), csv);
  rows(`DELETE FROM timetable_lessons WHERE timetable_id = ${timetable}; DELETE FROM timetables WHERE id = ${timetable}`);
  page = await coverPage();
  assert.match(page.Closed, /No timetable/);
  assert.deepEqual(page.Sheet.Rows.map((r) => [r.Class, r.Subject, r.Covering]), [[lesson.Class, lesson.Subject, chosen.Name]]);
});
