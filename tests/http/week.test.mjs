// The week's forms on the real binary: a bad week, availability outside the week and an
// activity split or partner that does not fit are refused with the field named, and nothing
// is stored.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createDatabase, sql, startServer } from '../support/server.mjs';
import { dataTemplatesFolder, failure, pageData, send } from '../support/pages.mjs';

const database = 'http_week';
let s;
let cwd;
before(async () => {
  cwd = dataTemplatesFolder(['timetable', 'activities', 'activities_add_update', 'teachers_show']);
  s = await startServer({ database: createDatabase(database), cwd });
});
after(async () => {
  await s.stop();
  fs.rmSync(cwd, { recursive: true, force: true });
});

const rows = (query) => sql(query, database);
const insertId = (query) => Number(rows(`${query}; SELECT LAST_INSERT_ID()`)[0][0]);
const post = (target, fields) => send(s, target, {
  method: 'POST',
  headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
  body: new URLSearchParams(fields).toString(),
});

const week = {
  days: '5', limit: '60', period_starts_0: '07:50', period_ends_0: '08:50', period_starts_1: '08:50',
  period_ends_1: '09:45', students_gaps_weight: '100', students_gaps_max: '0',
  students_hours_day_weight: '0', students_hours_day_min: '0', students_hours_day_max: '2',
  teachers_gaps_weight: '0', teachers_gaps_max: '0', teachers_hours_day_weight: '0',
  teachers_hours_day_min: '0', teachers_hours_day_max: '2', different_days_weight: '95',
  different_days_min: '1',
};

test('the week is saved whole, and a bad one names its field and changes nothing', async () => {
  assert.equal((await post('/timetable/week', week)).status, 303);
  assert.deepEqual(rows('SELECT period, starts, ends FROM week_periods ORDER BY period'),
    [['0', '07:50', '08:50'], ['1', '08:50', '09:45']]);
  assert.deepEqual(rows('SELECT days, time_limit FROM week_settings'), [['5', '60']]);
  for (const [change, says] of [
    [{ period_starts_1: '08:30' }, 'Period 2'],
    [{ teachers_gaps_weight: '50' }, "Teachers' gaps a week"],
    [{ days: '9' }, 'Days'],
  ]) {
    const data = await pageData(await post('/timetable/week', { ...week, ...change }), 'timetable');
    assert.ok(data.Notice.startsWith(says), data.Notice);
    assert.deepEqual(rows('SELECT COUNT(*) FROM week_periods'), [['2']]);
    assert.deepEqual(rows("SELECT weight FROM timetable_rules WHERE name = 'teachers_gaps'"), [['0']]);
  }
});

test('availability outside the week and activity lessons that do not fit are refused, nothing stored', async () => {
  const teacher = insertId("INSERT INTO teachers (name, surname, created_at, updated_at) VALUES ('Ann', 'Lee', NOW(), NOW())");
  const cls = insertId("INSERT INTO classes (name, created_at, updated_at) VALUES ('1A', NOW(), NOW())");
  const subject = insertId("INSERT INTO subjects (name, created_at, updated_at) VALUES ('Art', NOW(), NOW())");
  assert.equal((await post(`/teachers/${teacher}/availability`, [['unavailable', '0.1'], ['max_days', '3']])).status, 303);
  const outside = await post(`/teachers/${teacher}/availability`, [['unavailable', '0.0'], ['unavailable', '5.0'], ['max_days', '2']]);
  assert.match(await failure(outside), /^Availability: day 6 period 1 is outside the week/);
  assert.deepEqual(rows('SELECT day, period FROM teacher_unavailable'), [['0', '1']]);
  assert.deepEqual(rows(`SELECT max_days FROM teachers WHERE id = ${teacher}`), [['3']]);

  const activity = (fields) => post('/activities/add', {
    class_id: String(cls), subject_id: String(subject), teacher_id: String(teacher), ...fields,
  });
  assert.match(await failure(await activity({ Hours: '3', lessons: '2+2' })), /^Lessons: 2\+2 adds up to 4/);
  assert.match(await failure(await activity({ Hours: '3', lessons: '3' })), /^Lessons: a lesson of 3 periods is longer than a day of 2/);
  assert.deepEqual(rows('SELECT COUNT(*) FROM activities'), [['0']]);
  assert.equal((await activity({ Hours: '2', lessons: '2' })).status, 303);
  const first = Number(rows('SELECT MAX(id) FROM activities')[0][0]);
  const partner = await activity({ Hours: '3', together_with: String(first) });
  assert.match(await failure(partner), /^Taught together with: .* has 2 weekly hours, this activity 3/);
  assert.deepEqual(rows('SELECT COUNT(*) FROM activities'), [['1']]);
  assert.equal((await activity({ Hours: '2', lessons: '2', together_with: String(first) })).status, 303);
  assert.deepEqual(rows('SELECT COUNT(DISTINCT shared_group), MIN(shared_group) > 0 FROM activities'), [['1', '1']]);
  assert.deepEqual(rows(`SELECT curr_hours FROM teachers WHERE id = ${teacher}`), [['2']]);
});
