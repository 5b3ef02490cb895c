// Changes by hand through the grid's form on the real binary: bad input refused with a message
// and nothing stored, a warning made only once accepted, two moves of one lesson at once of
// which one is kept, and going back to a version.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createDatabase, sql, startServer } from '../support/server.mjs';
import { send } from '../support/pages.mjs';

const database = 'http_adjust';
let s;
const rows = (query) => sql(query, database);

// Class 1A: Maths (Ann) on Monday 1 and Tuesday 1, Art (Bob) on Wednesday 1; six days of six
// periods, no gaps for students, lessons of an activity on different days at 95.
before(async () => {
  s = await startServer({ database: createDatabase(database) });
  rows(`INSERT INTO teachers (id, name, surname, created_at, updated_at) VALUES (1, 'Ann', 'Lee', NOW(), NOW()), (2, 'Bob', 'Ray', NOW(), NOW());
        INSERT INTO classes (id, name, created_at, updated_at) VALUES (1, '1A', NOW(), NOW());
        INSERT INTO subjects (id, name, created_at, updated_at) VALUES (1, 'Maths', NOW(), NOW()), (2, 'Art', NOW(), NOW());
        INSERT INTO activities (id, name, class_id, teacher_id, subject_id, hours, created_at, updated_at)
          VALUES (1, 'M', 1, 1, 1, 2, NOW(), NOW()), (2, 'A', 1, 2, 2, 1, NOW(), NOW())`);
  const rule = (weight, min, max) => ({ weight, min, max });
  const week = JSON.stringify({
    days: 6,
    periods: [8, 9, 10, 11, 12, 13].map((h) => [`${h}:00`.padStart(5, '0'), `${h + 1}:00`.padStart(5, '0')]),
    limit: 300,
    rules: {
      students_gaps: rule(100, 0, 0), students_hours_day: rule(0, 0, 14), teachers_gaps: rule(0, 0, 6),
      teachers_hours_day: rule(0, 0, 14), different_days: rule(95, 1, 0),
    },
  });
  rows(`INSERT INTO timetables (id, started, finished, state, message, owner, week, left_out, fet_input, fet_lines)
          VALUES (1, NOW(), NOW(), 'done', 'ok', 'server', '${week}', '[]', '<fet/>', '');
        INSERT INTO timetable_lessons (timetable_id, lesson, activity_id, teacher_id, class_id, subject_id, teacher, class, subject, day, period, length)
          VALUES (1, 0, 1, 1, 1, 1, 'Ann Lee', '1A', 'Maths', 0, 0, 1), (1, 1, 1, 1, 1, 1, 'Ann Lee', '1A', 'Maths', 1, 0, 1),
                 (1, 0, 2, 2, 1, 2, 'Bob Ray', '1A', 'Art', 2, 0, 1)`);
});
after(async () => s.stop());

const change = async (fields) => {
  const reply = await send(s, '/timetable/classes/1', {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Accept: 'application/json' },
    body: new URLSearchParams(fields).toString(),
  });
  assert.equal(reply.status, 200);
  return reply.json();
};
const stored = () => rows('SELECT COUNT(*) FROM timetables').concat(rows('SELECT COUNT(*) FROM timetable_lessons'));
const latest = () => Number(rows("SELECT MAX(id) FROM timetables WHERE state = 'done'")[0][0]);

test('bad input is refused with a message and nothing is stored', async () => {
  const before = stored();
  for (const [fields, says] of [
    [{ action: 'move', lesson: '2:0', to: '6:0' }, /^Day 7 period 1 is outside the week of 6 days of 6 periods\.$/],
    [{ action: 'move', lesson: '2:0', to: '2:6' }, /^Day 3 period 7 is outside the week/],
    [{ action: 'move', lesson: '2:0', to: '-1:0' }, /^Choose the period/],
    [{ action: 'move', lesson: '9:0', to: '3:0' }, /^That lesson is not in this version/],
    [{ action: 'move', lesson: '1:2', to: '3:0' }, /^That lesson is not in this version/],
    [{ action: 'swap', lesson: '2:0', with: '7:0' }, /^The lesson to swap with is not in this version/],
    [{ action: 'move', lesson: 'x', to: '3:0' }, /^The form names no version and lesson\.$/],
    [{ action: 'move', lesson: '2:0', to: '3:0', version: '0' }, /^The timetable changed since you opened it/],
    [{ action: 'move', lesson: '2:0', to: '0:2' }, /^Moving Art 1A \(Bob Ray\) from Wednesday period 1 to Monday period 3 would break a rule that must hold/],
    [{ action: 'fly', lesson: '2:0' }, /^Choose to move, swap, lock or unlock\.$/],
  ]) {
    const answer = await change({ version: '1', ...fields });
    assert.equal(answer.done, false, JSON.stringify(fields));
    assert.match(answer.refusal, says, JSON.stringify(answer));
  }
  assert.deepEqual((await change({ version: '1', action: 'move', lesson: '2:0', to: '0:2' })).reasons,
    ['The class 1A has 1 gaps a week, more than 0.']);
  assert.deepEqual(stored(), before);
});

test('a rule below 100 warns, and the change is made once accepted', async () => {
  const move = { version: '1', action: 'move', lesson: '1:1', to: '0:1' };
  const warned = await change(move);
  assert.equal(warned.done, false);
  assert.deepEqual(warned.warnings, ['Activity 1 (Maths 1A (Ann Lee)) has lessons fewer than 1 days apart.']);
  assert.equal(latest(), 1);
  const made = await change({ ...move, accept: '1' });
  assert.equal(made.done, true, JSON.stringify(made));
  assert.equal(made.note, 'Moved Maths 1A (Ann Lee) from Tuesday period 1 to Monday period 2 (version 2).');
  assert.deepEqual(rows('SELECT parent_id, owner, change_note FROM timetables WHERE id = 2'),
    [['1', 'admin', 'Moved Maths 1A (Ann Lee) from Tuesday period 1 to Monday period 2']]);
});

test('two moves of one lesson at once: one is kept, the other refused; going back makes a version', async () => {
  const base = String(latest());
  const answers = await Promise.all(['3:0', '4:0'].map((to) => change({ version: base, action: 'move', lesson: '2:0', to })));
  assert.equal(answers.filter((a) => a.done).length, 1, JSON.stringify(answers));
  assert.match(answers.find((a) => !a.done).refusal, /The timetable changed since you opened it/);
  const now = latest();
  assert.equal(rows(`SELECT COUNT(*) FROM timetable_lessons WHERE timetable_id = ${now} AND activity_id = 2`)[0][0], '1');

  const back = await send(s, '/timetable/versions/1', {
    method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: `version=${now}`,
  });
  assert.equal(back.status, 303);
  assert.deepEqual(rows(`SELECT activity_id, lesson, day, period FROM timetable_lessons WHERE timetable_id = ${latest()} ORDER BY 1, 2`),
    rows('SELECT activity_id, lesson, day, period FROM timetable_lessons WHERE timetable_id = 1 ORDER BY 1, 2'));
  const stale = await send(s, '/timetable/versions/1', {
    method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded', Accept: 'text/html' }, body: `version=${now}`,
  });
  assert.equal(stale.status, 409);
  assert.match(await stale.text(), /The timetable changed since you opened it/);
});
