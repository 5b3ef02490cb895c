import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createDatabase, sql, startServer } from '../support/server.mjs';
import { launch } from './browser.mjs';
import { assertAccessible, screenshots, screenshotDir, logIn } from './session.mjs';

const database = 'e2e_timetable';

let server;
let browser;
let page;
let varDir;

// 40 teachers, 12 classes, 15 subjects and 300 hours of activities (25 a class), one activity
// without a teacher, and names FET's format treats specially.  Activities 1, 2 and 11 have 4
// hours, activity 4 has 2.
function fillSchool() {
  const rows = (n, f) => Array.from({ length: n }, (_, i) => f(i + 1)).join(',');
  const now = 'NOW()';
  sql(`INSERT INTO teachers (id, created_at, updated_at, name, surname, username, password, email, telephone_number, hours, curr_hours, the_boss_id)
       VALUES ${rows(40, (i) => `(${i}, ${now}, ${now}, 'Ada${i}', ${i === 1 ? "'O''Neil & <Co>'" : `'Teacher${i}'`}, 'u${i}', 'p', 'e', '', 18, 0, 0)`)}`, database);
  sql(`INSERT INTO classes (id, created_at, updated_at, name, coordinator_id, minuter_id)
       VALUES ${rows(12, (i) => `(${i}, ${now}, ${now}, ${i === 1 ? "'1A, \"b\" + c'" : `'${(i - 1) % 5 + 1}${'ABC'[Math.floor((i - 1) / 5)]}'`}, 0, 0)`)}`, database);
  sql(`INSERT INTO subjects (id, created_at, updated_at, name, department_id, teacher_id)
       VALUES ${rows(15, (i) => `(${i}, ${now}, ${now}, ${i === 2 ? "'Maths & Physics'" : `'Subject ${i}'`}, 0, 0)`)}`, database);
  const activities = [];
  let id = 1;
  let teacher = 0;
  for (let c = 1; c <= 12; c++) {
    for (const [j, hours] of [4, 4, 4, 2, 2, 2, 2, 2, 2, 1].entries()) {
      activities.push(`(${id++}, ${now}, ${now}, 'A${id}', ${c}, ${teacher++ % 40 + 1}, ${(c + j) % 15 + 1}, ${hours})`);
    }
  }
  activities.push(`(${id}, ${now}, ${now}, 'Unassigned art', 1, 0, 3, 2)`);
  sql(`INSERT INTO activities (id, created_at, updated_at, name, class_id, teacher_id, subject_id, hours) VALUES ${activities.join(',')}`, database);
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
after(async () => {
  await browser?.close();
  await server?.stop();
  if (varDir) fs.rmSync(varDir, { recursive: true, force: true });
});

test('availability, a block and a shared lesson entered on their pages, then a timetable generated with its grids', async () => {
  // Teacher 3's Monday first period, clicked in the availability grid (saved as it is ticked).
  await page.goto(`${server.url}/teachers/3`);
  assert.match(await page.locator('.page-head').textContent(), /Not in the latest timetable/);
  const monday = page.getByRole('checkbox', { name: 'Cannot teach Monday 08:00-09:00' });
  await monday.focus();
  await page.keyboard.press('Space');
  await page.getByText('Saved.').waitFor();
  assert.deepEqual(sql('SELECT teacher_id, day, period FROM teacher_unavailable', database), [['3', '0', '0']]);
  await page.getByRole('checkbox', { name: 'Cannot teach Tuesday 09:00-10:00' }).click();
  await page.getByLabel('Most days a week (0: no limit)').fill('5');
  await page.getByRole('button', { name: 'Save availability' }).click();
  await page.waitForURL(`${server.url}/teachers/3`);
  assert.deepEqual(sql('SELECT day, period FROM teacher_unavailable ORDER BY day', database), [['0', '0'], ['1', '1']]);
  assert.deepEqual(sql('SELECT max_days FROM teachers WHERE id = 3', database), [['5']]);
  await assertAccessible(page);
  await screenshots(page, 'teacher-availability');

  // Activity 1 (class 1, 4 hours) as two double lessons; a split that does not add up is refused.
  await page.goto(`${server.url}/activities/1/update`);
  await page.getByLabel('Lessons').fill('2+1');
  await page.getByRole('button', { name: 'Save' }).click();
  await page.getByRole('alert').filter({ hasText: 'Lessons:' }).waitFor({ timeout: 5000 }).catch(async (e) => { await page.screenshot({ path: path.join(screenshotDir, 'debug-lessons.png') }); throw e; });
  assert.match(await page.getByRole('alert').filter({ hasText: 'Lessons:' }).textContent(), /adds up to 3/);
  assert.deepEqual(sql("SELECT COUNT(*) FROM activities WHERE id = 1 AND COALESCE(lessons, '') = ''", database), [['1']]);
  await page.getByLabel('Lessons').fill('2+2');
  await page.getByRole('button', { name: 'Save' }).click();
  await page.waitForURL(`${server.url}/activities`);
  // Activity 11 (class 2, 4 hours) taught together with activity 2 (class 1, 4 hours); a
  // partner of other hours is refused.
  await page.goto(`${server.url}/activities/11/update`);
  await page.getByLabel('Taught together with').selectOption({ value: '4' });
  await page.getByRole('button', { name: 'Save' }).click();
  await page.getByRole('alert').filter({ hasText: 'Taught together with:' }).waitFor();
  await page.getByLabel('Taught together with').selectOption({ value: '2' });
  await assertAccessible(page);
  await screenshots(page, 'activity-form');
  await page.getByRole('button', { name: 'Save' }).click();
  await page.waitForURL(`${server.url}/activities`);
  const groups = sql('SELECT id, shared_group FROM activities WHERE shared_group <> 0 ORDER BY id', database);
  assert.equal(groups.length, 2, JSON.stringify(groups));
  assert.equal(groups[0][1], groups[1][1]);

  await page.goto(`${server.url}/timetable`);
  assert.match(await page.locator('main').textContent(), /120 activities, 300 hours of lessons/);
  assert.match(await page.locator('main').textContent(), /Unassigned art: no teacher is assigned/);
  assert.equal(await page.getByLabel('Period 1 starts').inputValue(), '08:00');
  await assertAccessible(page);

  const statuses = [];
  // Every status the page polls, read before the page gets it (it reloads once FET is done).
  await page.route('**/timetable/status', async (route) => {
    const reply = await route.fetch();
    statuses.push(await reply.json());
    await route.fulfill({ response: reply });
  });
  await page.getByRole('button', { name: 'Generate' }).click();
  await page.getByRole('link', { name: '1A, "b" + c' }).waitFor({ timeout: 120000 });
  const last = statuses.at(-1);
  assert.equal(last.state, 'done');
  // 298 FET activities: activity 1 is two lessons instead of four, the shared pair four in all.
  assert.equal(last.total, 294);
  assert.equal(last.limit, 300);
  assert.ok(last.lines.some((l) => /Simulation successful/.test(l)), last.lines.join('\n'));
  assert.ok(statuses.every((s) => s.state === 'running' || s === last), JSON.stringify(statuses));
  await page.unroute('**/timetable/status');
  assert.match(await page.getByRole('status').textContent(), /Timetable generated in [\d.]+ s: 294 lessons placed\./);
  assert.deepEqual(sql("SELECT COUNT(*) FROM timetables WHERE state = 'done'", database), [['1']]);
  assert.deepEqual(fs.readdirSync(varDir), [], 'nothing kept under var/');
  await assertAccessible(page);
  await screenshots(page, 'timetable');

  await page.getByRole('link', { name: '1A, "b" + c' }).click();
  await page.getByRole('heading', { name: '1A, "b" + c' }).waitFor();
  const grid = page.locator('.timetable-grid');
  assert.equal(await grid.locator('td .timetable-subject').count(), 23, '25 periods, one block of 2 twice');
  assert.equal(await grid.locator('td[rowspan="2"]').count(), 2);
  assert.equal(await grid.locator('thead th').count(), 7);
  assert.equal(await grid.locator('tbody tr').count(), 6);
  assert.match(await grid.locator('tbody th').first().textContent(), /08:00\s*09:00/);
  assert.ok((await grid.textContent()).includes('Maths & Physics'));
  const shared = sql('SELECT day, period FROM timetable_lessons WHERE activity_id IN (2, 11) ORDER BY lesson, activity_id', database);
  for (let i = 0; i < shared.length; i += 2) assert.deepEqual(shared[i], shared[i + 1], 'taught at one time');
  const print = page.getByRole('button', { name: 'Print' });
  assert.ok(await print.isVisible());
  await page.evaluate(() => { window.printed = 0; window.print = () => { window.printed += 1; }; });
  await print.click();
  assert.equal(await page.evaluate(() => window.printed), 1);
  await assertAccessible(page);
  await screenshots(page, 'timetable-class');
  await page.emulateMedia({ media: 'print' });
  const pdf = await page.pdf({ path: path.join(screenshotDir, 'timetable-class.pdf'), preferCSSPageSize: true });
  assert.equal(pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g).length, 1, 'one A4 page');
  await page.emulateMedia({ media: 'screen' });

  await page.goto(`${server.url}/teachers/3`);
  await page.locator('.page-head').getByRole('link', { name: 'Timetable' }).click();
  await page.locator('.timetable-grid').waitFor();
  const cells = await page.locator('.timetable-grid tbody tr').first().locator('td').allTextContents();
  assert.equal(cells[0], '', 'nothing where teacher 3 cannot teach');

  await page.goto(`${server.url}/timetable`);
  await page.getByRole('link', { name: "Ada1 O'Neil & <Co>" }).click();
  await page.getByRole('heading', { name: "Ada1 O'Neil & <Co>" }).waitFor();
  assert.ok((await page.locator('.timetable-grid td').allTextContents()).some((t) => t.includes('1A, "b" + c')));
  await assertAccessible(page);
  await screenshots(page, 'timetable-teacher');
});

test('the FET file and FET\'s own pages download; a second Generate while one runs is refused', async () => {
  const exported = await page.request.get(`${server.url}/export/timetable.fet`);
  assert.equal(exported.status(), 200);
  const text = await exported.text();
  assert.ok(text.includes('<Name>1A, &#34;b&#34; + c</Name>'), 'the class name, escaped');
  assert.match(exported.headers()['content-disposition'], /attachment/);

  const html = await page.request.get(`${server.url}/timetable/files/solvia_index.html`);
  assert.equal(html.status(), 200);
  assert.match(html.headers()['content-type'], /text\/html/);
  assert.equal((await page.request.get(`${server.url}/timetable/files/..%2Fsolvia.fet`)).status(), 404);
  assert.equal((await page.request.get(`${server.url}/timetable/files/timetable.json`)).status(), 404);
  const input = await page.request.get(`${server.url}/timetable/files/solvia.fet`);
  assert.match(await input.text(), /ConstraintTeacherNotAvailableTimes/);

  const generate = () => page.request.post(`${server.url}/timetable/generate`, { headers: { Accept: 'application/json' } });
  const [first, second] = await Promise.all([generate(), generate()]);
  const answers = [await first.json(), await second.json()];
  assert.equal(answers.filter((a) => a.started).length, 1, JSON.stringify(answers));
  assert.match(answers.find((a) => !a.started).message, /being generated already/);
});
