// A timetable adjusted by hand in the browser: a move refused on a clash, a move made from the
// lesson's own form (the keyboard path) and one by drag and drop, one made past a warning, a
// lesson locked, the timetable generated around it (it stays), a version gone back to, and a
// change of the activities placed alone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createDatabase, sql, startServer } from '../support/server.mjs';
import { launch } from './browser.mjs';
import { assertAccessible, screenshots, screenshotDir, logIn } from './session.mjs';

const database = 'e2e_adjust';

let server;
let browser;
let page;
let varDir;

// 8 teachers, 3 classes of 20 hours (ten activities of two), 5 subjects; students may have gaps,
// so a lesson can go to any free period.
function fillSchool() {
  const rows = (n, f) => Array.from({ length: n }, (_, i) => f(i + 1)).join(',');
  const now = 'NOW()';
  sql(`INSERT INTO teachers (id, created_at, updated_at, name, surname, username, password, email, telephone_number, hours, curr_hours, the_boss_id)
       VALUES ${rows(8, (i) => `(${i}, ${now}, ${now}, 'Ada', 'Teacher${i}', 'u${i}', 'p', 'e', '', 18, 0, 0)`)}`, database);
  sql(`INSERT INTO classes (id, created_at, updated_at, name, coordinator_id, minuter_id)
       VALUES ${rows(3, (i) => `(${i}, ${now}, ${now}, '${i}A', 0, 0)`)}`, database);
  sql(`INSERT INTO subjects (id, created_at, updated_at, name, department_id, teacher_id)
       VALUES ${rows(5, (i) => `(${i}, ${now}, ${now}, 'Subject ${i}', 0, 0)`)}`, database);
  const activities = [];
  let id = 1;
  for (let c = 1; c <= 3; c++) {
    for (let j = 0; j < 10; j++) {
      activities.push(`(${id}, ${now}, ${now}, 'A${id}', ${c}, ${(c * 3 + j) % 8 + 1}, ${j % 5 + 1}, 2)`);
      id++;
    }
  }
  sql(`INSERT INTO activities (id, created_at, updated_at, name, class_id, teacher_id, subject_id, hours) VALUES ${activities.join(',')}`, database);
  sql("UPDATE timetable_rules SET weight = 0 WHERE name = 'students_gaps'", database);
}

// The lessons of the latest timetable: { id, activity, lesson, teacher, cls, day, period, locked }.
function lessons() {
  return sql(`SELECT timetable_id, activity_id, lesson, teacher_id, class_id, day, period, locked FROM timetable_lessons
              WHERE timetable_id = (SELECT MAX(id) FROM timetables WHERE state = 'done')`, database)
    .map(([id, activity, lesson, teacher, cls, day, period, locked]) => ({
      id: +id, activity, lesson, teacher, cls, day: +day, period: +period, locked: locked === '1',
    }));
}

const key = (l) => `${l.activity}:${l.lesson}`;
const versions = () => +sql("SELECT COUNT(*) FROM timetables WHERE state = 'done'", database)[0][0];

// A period of 6 days x 6 (of the days given; by default those without another lesson of its
// activity, so that the move breaks no rule at all) where neither the lesson's teacher nor its
// class teaches.
const otherDays = (all, l) => [0, 1, 2, 3, 4, 5]
  .filter((d) => !all.some((o) => o.activity === l.activity && o.lesson !== l.lesson && o.day === d));
function freeFor(all, l, days = otherDays(all, l)) {
  for (const day of days) {
    for (let period = 0; period < 6; period++) {
      if (!all.some((o) => (o.teacher === l.teacher || o.cls === l.cls) && o.day === day && o.period === period)) return { day, period };
    }
  }
  return null;
}

// Clicks a Generate button of the timetable page and waits for the page to reload with the new
// timetable.
async function generateWith(name) {
  const before = versions();
  await page.getByRole('button', { name }).click();
  for (let i = 0; i < 600 && versions() === before; i++) await new Promise((r) => setTimeout(r, 100));
  assert.equal(versions(), before + 1, `${name}: a new timetable`);
  // The timetable is stored before the run lets go of the generation lock, and a change made
  // meanwhile is refused ("A timetable is being generated"): wait until the run is over.
  for (let i = 0; i < 600; i++) {
    const status = await (await page.request.get(`${server.url}/timetable/status`)).json();
    if (status.state !== 'running') break;
    await new Promise((r) => setTimeout(r, 100));
  }
  await page.waitForLoadState('load');
  await page.goto(`${server.url}/timetable`);
}

before(async () => {
  fs.mkdirSync(screenshotDir, { recursive: true });
  varDir = fs.mkdtempSync(path.join(os.tmpdir(), 'solvia-e2e-var-'));
  server = await startServer({ database: createDatabase(database), env: { SOLVIA_VAR_DIR: varDir } });
  fillSchool();
  browser = await launch();
  page = await (await browser.newContext()).newPage();
  await logIn(page, server);
});
// Waits for the notice of a change made; when none comes, fails with what the page says instead.
async function noticed(text) {
  try {
    await page.locator('[data-notice]').filter({ hasText: text }).waitFor();
  } catch (error) {
    const alerts = await page.getByRole('alert').allTextContents();
    throw new Error(`no notice "${text}" on ${page.url()}; the page says: ${alerts.join(' | ') || '(nothing)'}`, { cause: error });
  }
}

after(async () => {
  await browser?.close();
  await server?.stop();
  if (varDir) fs.rmSync(varDir, { recursive: true, force: true });
});

test('moves refused and made, a lock kept through generating around it, a version gone back to, a change placed alone', async () => {
  await page.goto(`${server.url}/timetable`);
  await generateWith('Generate');
  assert.match(await page.locator('#versions-title + p + table').textContent(), /Generated/);

  // A move onto a period the class has a lesson in: refused with the clash, nothing stored.
  let all = lessons();
  const mine = all.filter((l) => l.cls === '1');
  const [moved, other] = mine;
  await page.goto(`${server.url}/timetable/classes/1`);
  let form = page.locator(`form[data-lesson-form="${key(moved)}"]`);
  await form.locator('select[name="to"]').selectOption(`${other.day}:${other.period}`);
  await form.getByRole('button', { name: 'Move' }).click();
  const refusal = page.getByRole('alert').filter({ hasText: 'would break a rule that must hold' });
  await refusal.waitFor();
  assert.match(await refusal.textContent(), /The class 1A has two lessons on \w+ period \d/);
  assert.equal(versions(), 1);
  await assertAccessible(page);
  await screenshots(page, 'timetable-move-refused');

  // The same form, to a free period: a new version with the lesson there.
  const free = freeFor(all, moved);
  assert.ok(free);
  form = page.locator(`form[data-lesson-form="${key(moved)}"]`);
  await form.locator('select[name="to"]').focus();
  await form.locator('select[name="to"]').selectOption(`${free.day}:${free.period}`);
  await form.getByRole('button', { name: 'Move' }).press('Enter');
  await noticed('Moved ');
  assert.equal(versions(), 2);
  all = lessons();
  const there = all.find((l) => key(l) === key(moved));
  assert.deepEqual([there.day, there.period], [free.day, free.period]);

  // Drag and drop: another lesson of the class onto a free cell.
  const dragged = all.find((l) => l.cls === '1' && key(l) !== key(moved));
  const target = freeFor(all, dragged);
  assert.ok(target);
  await page.locator('[data-drag-hint]').waitFor();
  await page.locator(`td[data-lesson="${key(dragged)}"]`).dragTo(page.locator(`td[data-slot="${target.day}:${target.period}"]`));
  await noticed('Moved ');
  assert.equal(versions(), 3);
  const dropped = lessons().find((l) => key(l) === key(dragged));
  assert.deepEqual([dropped.day, dropped.period], [target.day, target.period]);

  // A lesson moved to the day of its activity's other lesson: a rule below 100, so a warning,
  // and the change made once accepted.
  all = lessons();
  const [near, nearTo] = all.filter((l) => l.cls === '1' && ![key(moved), key(dragged)].includes(key(l))).map((l) => {
    const sibling = all.find((o) => o.activity === l.activity && o.lesson !== l.lesson);
    return [l, sibling && freeFor(all, l, [sibling.day])];
  }).find(([, to]) => to);
  form = page.locator(`form[data-lesson-form="${key(near)}"]`);
  await form.locator('select[name="to"]').selectOption(`${nearTo.day}:${nearTo.period}`);
  await form.getByRole('button', { name: 'Move' }).click();
  const warning = page.getByRole('alert').filter({ hasText: 'kept only when it can be' });
  await warning.waitFor();
  assert.match(await warning.textContent(), /Moving Subject \d 1A \(Ada Teacher\d\) from \w+ period \d to \w+ period \d breaks a rule/);
  assert.match(await warning.textContent(), /has lessons fewer than 1 days apart/);
  assert.equal(versions(), 3);
  await assertAccessible(page);
  await screenshots(page, 'timetable-move-warning');
  await page.getByRole('button', { name: 'Make the change anyway' }).click();
  await noticed('Moved ');
  assert.equal(versions(), 4);

  // The moved lesson locked where it is.
  form = page.locator(`form[data-lesson-form="${key(moved)}"]`);
  await form.getByRole('button', { name: 'Lock here' }).click();
  await noticed('Locked ');
  assert.ok(lessons().find((l) => key(l) === key(moved)).locked);
  assert.equal(versions(), 4, 'a lock is no new version');
  await assertAccessible(page);
  await screenshots(page, 'timetable-adjust');

  // Generated around it: FET places everything else, the locked lesson stays.
  await page.goto(`${server.url}/timetable`);
  await assertAccessible(page);
  await screenshots(page, 'timetable-versions');
  await generateWith('Generate around locked lessons (1)');
  const kept = lessons().find((l) => key(l) === key(moved));
  assert.deepEqual([kept.day, kept.period, kept.locked], [free.day, free.period, true]);
  assert.match(sql("SELECT change_note FROM timetables WHERE state = 'done' ORDER BY id DESC LIMIT 1", database)[0][0], /Generated around 1 locked lessons/);

  // Back to the version with the dragged lesson: a new version equal to it.
  const third = sql("SELECT id FROM timetables WHERE state = 'done' ORDER BY id LIMIT 2, 1", database)[0][0];
  await page.getByRole('button', { name: `Go back to version ${third}` }).click();
  await noticed(`Went back to version ${third}`);
  const back = lessons().find((l) => key(l) === key(dragged));
  assert.deepEqual([back.day, back.period], [target.day, target.period]);

  // An activity given to another teacher: listed, and placed alone.
  sql('UPDATE activities SET teacher_id = 8 WHERE id = 30', database);
  await page.goto(`${server.url}/timetable`);
  assert.match(await page.locator('main').textContent(), /Subject 5 3A \(Ada Teacher\d\) is now Subject 5 3A \(Ada Teacher8\)/);
  const before = lessons().filter((l) => l.activity !== '30');
  await generateWith('Place only what changed');
  const after = lessons();
  for (const l of before) {
    const now = after.find((a) => key(a) === key(l));
    assert.deepEqual([now.day, now.period], [l.day, l.period], `${key(l)} stays`);
  }
  assert.ok(after.filter((l) => l.activity === '30').every((l) => l.teacher === '8'));
  assert.doesNotMatch(await page.locator('main').textContent(), /Changed since this timetable was made/);
});
