// What a deputy head does with the published timetable in a browser: enters the school year,
// makes a teacher's calendar link and opens it, prints every grid, marks a teacher absent,
// assigns a cover with one click, prints the day's sheet on one page and finds it on the
// dashboard; screenshots at 1280 and 390 px, axe clean.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createDatabase, secrets, sql, startServer } from '../support/server.mjs';
import { fillSchool, generate } from '../support/school.mjs';
import { launch, logIn } from './browser.mjs';
import { assertAccessible, screenshots, screenshotDir } from './session.mjs';

const database = 'e2e_cover';

let server;
let browser;
let page;
let varDir;

const iso = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const today = new Date();
// The day covered: today, or the next Monday to Friday.
const coverDay = new Date(today);
while (coverDay.getDay() === 0 || coverDay.getDay() === 6) coverDay.setDate(coverDay.getDate() + 1);
const day = iso(coverDay);
const weekday = (coverDay.getDay() + 6) % 7;

// Prints the page as chromium does into build/screenshots/NAME.pdf; its page count.
async function printedPages(name) {
  await page.emulateMedia({ media: 'print' });
  const pdf = await page.pdf({ path: path.join(screenshotDir, `${name}.pdf`), preferCSSPageSize: true });
  await page.emulateMedia({ media: 'screen' });
  return pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g).length;
}

before(async () => {
  fs.mkdirSync(screenshotDir, { recursive: true });
  varDir = fs.mkdtempSync(path.join(os.tmpdir(), 'solvia-e2e-var-'));
  server = await startServer({ database: createDatabase(database), env: { SOLVIA_VAR_DIR: varDir } });
  fillSchool(database);
  await generate(server, database);
  browser = await launch();
  page = await (await browser.newContext()).newPage();
  await logIn(page, server, secrets.SOLVIA_ADMIN_PASSWORD);
});
after(async () => {
  await browser?.close();
  await server?.stop();
  if (varDir) fs.rmSync(varDir, { recursive: true, force: true });
});

test('the school year entered, a calendar link made and read, every grid printed a page each', async () => {
  await page.goto(`${server.url}/timetable`);
  await page.getByRole('link', { name: 'The school year and its holidays' }).click();
  const first = new Date(today); first.setDate(first.getDate() - 60);
  const last = new Date(today); last.setDate(last.getDate() + 120);
  await page.getByLabel('First day').fill(iso(first));
  await page.getByLabel('Last day').fill(iso(last));
  await page.getByLabel('Holidays').fill(`${iso(first)} Opening day\n`);
  await page.getByLabel('Time zone of the school').fill('Europe/Atlantis');
  await page.getByRole('button', { name: 'Save the school year' }).click();
  assert.match(await page.getByRole('alert').textContent(), /Time zone: "Europe\/Atlantis" is not a zone/);
  await page.getByLabel('Time zone of the school').fill('Europe/Rome');
  await page.getByRole('button', { name: 'Save the school year' }).click();
  await page.waitForURL(`${server.url}/timetable/year`);
  assert.equal(await page.getByLabel('Last day').inputValue(), iso(last));
  await assertAccessible(page);
  await screenshots(page, 'school-year');

  await page.goto(`${server.url}/teachers/5`);
  await page.getByRole('button', { name: 'Make a calendar link' }).click();
  const link = await page.locator('.calendar-link').textContent();
  assert.match(link, /\/calendar\/[A-Za-z0-9_-]{43}\.ics$/);
  await assertAccessible(page);
  await screenshots(page, 'calendar-link');
  const feed = await fetch(link);  // no session: the link alone
  assert.equal(feed.status, 200);
  assert.match(await feed.text(), /^BEGIN:VCALENDAR\r\n[\s\S]*BEGIN:VTIMEZONE\r\nTZID:Europe\/Rome\r\n[\s\S]*BEGIN:VEVENT/);
  await page.goto(`${server.url}/teachers/5`);
  assert.match(await page.locator('#feed-title').locator('..').textContent(), /A calendar link was made on/);

  await page.goto(`${server.url}/timetable`);
  await page.getByRole('link', { name: 'Print every grid' }).click();
  const grids = await page.locator('.timetable-sheet').count();
  assert.equal(grids, 40, '10 classes and 30 teachers');
  await assertAccessible(page);
  assert.equal(await printedPages('timetable-every-grid'), grids, 'one A4 page each');
});

test('a teacher marked absent, a cover assigned with one click, the sheet printed on one page and on the dashboard', async () => {
  const [[absent, name]] = sql(`SELECT l.teacher_id, CONCAT(t.surname, ' ', t.name) FROM timetable_lessons l JOIN teachers t ON t.id = l.teacher_id
    WHERE l.day = ${weekday} GROUP BY l.teacher_id ORDER BY SUM(l.length) DESC, l.teacher_id LIMIT 1`, database);
  await page.goto(`${server.url}/`);
  await page.getByRole('link', { name: 'Arrange covers' }).click();
  // The server's today (which may have turned since the test started).
  await page.waitForURL(/\/cover\/\d{4}-\d{2}-\d{2}$/);
  const serverToday = page.url().slice(-10);
  if (day !== serverToday) await page.goto(`${server.url}/cover/${day}`);
  await page.getByLabel('Teacher', { exact: true }).selectOption({ label: name });
  await page.getByRole('button', { name: 'Mark absent' }).click();
  await page.waitForURL(`${server.url}/cover/${day}`);
  assert.match(await page.locator('.cover-absent').textContent(), new RegExp(`${name}: the whole day`));
  const lessons = page.locator('.cover-lesson');
  const count = await lessons.count();
  assert.ok(count >= 2, `${count} lessons to cover`);
  const firstLesson = lessons.first();
  const candidate = firstLesson.locator('.cover-candidates button').first();
  const covering = await candidate.textContent();
  await candidate.click();
  await page.waitForURL(`${server.url}/cover/${day}`);
  assert.equal(await page.locator('.cover-lesson').first().locator('.cover-taken strong').textContent(), covering);
  assert.deepEqual(sql(`SELECT COUNT(*), MIN(absent_id) FROM covers WHERE day = '${day}'`, database), [['1', absent]]);
  const sheet = page.locator('.cover-sheet');
  assert.equal(await sheet.locator('tbody tr').count(), count);
  assert.match(await sheet.locator('caption').textContent(), new RegExp(`${count - 1} not covered yet`));
  await assertAccessible(page);
  await screenshots(page, 'cover-day');

  const print = page.getByRole('button', { name: 'Print the sheet' });
  await page.evaluate(() => { window.printed = 0; window.print = () => { window.printed += 1; }; });
  await print.click();
  assert.equal(await page.evaluate(() => window.printed), 1);
  assert.equal(await printedPages('cover-sheet'), 1, 'the day\'s sheet fits one A4 page');

  if (day === serverToday) {
    await page.goto(`${server.url}/`);
    const todays = page.locator('.cover-sheet');
    assert.equal(await todays.locator('tbody tr').count(), count);
    assert.ok((await todays.textContent()).includes(covering));
    await assertAccessible(page);
    await screenshots(page, 'dashboard-covers');
  }
  const [[coverer]] = sql(`SELECT covering_id FROM covers WHERE day = '${day}'`, database);
  await page.goto(`${server.url}/teachers/${coverer}`);
  assert.match(await page.locator('#teacher-covers').locator('..').textContent(), /1 hour/);
  await screenshots(page, 'teacher-covers');
});
