import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createDatabase, repoRoot, secrets, sql, startServer } from '../support/server.mjs';
import { launch, logIn } from './browser.mjs';

const database = 'e2e_print';
const shots = path.join(repoRoot, 'build/screenshots');
let server;
let browser;
let page;
before(async () => {
  server = await startServer({ database: createDatabase(database) });
  sql(`INSERT INTO schools (id, name) VALUES (1, 'Liceo Scientifico Galileo Galilei');
    INSERT INTO teachers (id, name, surname, username, hours, curr_hours) VALUES
      (1, 'Ada', 'Lovelace', 'ada.lovelace', 18, 9), (2, 'Nicolò', 'Zanetti', 'nicolò.zanetti', 6, 8),
      (3, 'Grace', 'Hopper', 'grace.hopper', 18, 0);
    INSERT INTO classes (id, name, coordinator_id, minuter_id) VALUES (1, '1A', 1, 2), (2, '2B', 0, 0), (3, '0C', 2, 0);
    INSERT INTO subjects (id, name) VALUES (1, 'Matematica'), (2, 'Fisica'),
      (3, 'Educazione civica e cittadinanza digitale: un titolo che non sta in una riga sola di una tabella stampata');
    INSERT INTO teacher_classes (teacher_id, class_id) VALUES (1, 1), (2, 1), (2, 2);
    INSERT INTO teacher_subjects (subject_id, teacher_id) VALUES (1, 1), (2, 1), (2, 2), (3, 2);
    INSERT INTO activities (id, name, class_id, subject_id, teacher_id, hours) VALUES
      (1, 'a', 1, 1, 1, 5), (2, 'b', 1, 2, 1, 4), (3, 'c', 1, 3, 2, 1), (4, 'd', 2, 2, 2, 7), (5, 'e', 1, 2, 0, 2)`, database);
  browser = await launch();
  page = await (await browser.newContext()).newPage();
  await logIn(page, server, secrets.SOLVIA_ADMIN_PASSWORD);
  fs.mkdirSync(shots, { recursive: true });
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

const rows = (sheet) => sheet.locator('tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent.trim())));
const facts = (sheet) => sheet.locator('dl').evaluate((dl) => Object.fromEntries(
  [...dl.querySelectorAll('dt')].map((dt) => [dt.textContent, dt.nextElementSibling.textContent])));

// Prints the page as chromium does on A4 into build/screenshots/NAME.pdf; its page count.
async function printPdf(name) {
  const file = path.join(shots, `${name}.pdf`);
  await page.pdf({ path: file, format: 'A4', preferCSSPageSize: true, printBackground: true });
  // The first page as a picture to look at.
  execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile', file, path.join(shots, name)]);
  return Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1]);
}

test('the class sheet names the coordinator, the minute-taker and each subject with teacher and hours', async () => {
  await page.goto(`${server.url}/print/classes/1`);
  const sheet = page.locator('article.sheet');
  assert.equal(await sheet.count(), 1);
  assert.equal(await sheet.getByRole('heading', { level: 1 }).textContent(), 'Class 1A');
  assert.deepEqual(await facts(sheet), { Coordinator: 'Lovelace Ada', 'Minute-taker': 'Zanetti Nicolò' });
  const long = 'Educazione civica e cittadinanza digitale: un titolo che non sta in una riga sola di una tabella stampata';
  assert.deepEqual(await rows(sheet), [
    [long, 'Zanetti Nicolò', '1'], ['Fisica', 'not assigned', '2'], ['Fisica', 'Lovelace Ada', '4'], ['Matematica', 'Lovelace Ada', '5']]);
  assert.equal(await sheet.locator('tfoot td').textContent(), '12');
  // The day in the page's language; the machine-readable one in the <time> element.
  assert.match(await page.locator('.print-header').textContent(), /^Liceo Scientifico Galileo Galilei · [A-Z][a-z]+ \d{1,2}, \d{4}$/);
  assert.match(await page.locator('.print-header time').getAttribute('datetime'), /^\d{4}-\d{2}-\d{2}$/);

  await page.screenshot({ path: path.join(shots, 'print-class-sheet-screen.png'), fullPage: true });

  // On paper: no menu, footer or hints, the school line on top, nothing wider than A4 portrait.
  await page.emulateMedia({ media: 'print' });
  await page.setViewportSize({ width: 700, height: 1000 });
  for (const hidden of ['.site-header', '.site-footer', '.actions']) assert.equal(await page.locator(hidden).isVisible(), false, hidden);
  assert.ok(await page.locator('.print-header').isVisible());
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth));
  assert.equal(await printPdf('print-class-sheet'), 1);
  await page.emulateMedia({ media: 'screen' });
});

test('all class sheets come in the list order, each on a page of its own', async () => {
  await page.goto(`${server.url}/print/classes`);
  assert.deepEqual(await page.locator('article.sheet h1').allTextContents(), ['Class 0C', 'Class 1A', 'Class 2B']);
  // Each sheet carries the school's line, so that every printed page has it on top.
  assert.equal(await page.locator('article.sheet > .print-header').count(), 3);
  assert.deepEqual(await facts(page.locator('article.sheet').nth(2)), { Coordinator: 'none', 'Minute-taker': 'none' });
  await page.emulateMedia({ media: 'print' });
  assert.equal(await printPdf('print-class-sheets'), 3);
  await page.emulateMedia({ media: 'screen' });
});

test('the teacher sheet sets the hours of the activities against the contract', async () => {
  const cases = [
    [1, 'Lovelace Ada', '9 of 18 under contract: 9 short', [['1A', 'Fisica', '4'], ['1A', 'Matematica', '5']]],
    [2, 'Zanetti Nicolò', '8 of 6 under contract: 2 over', [['1A', 'Educazione civica e cittadinanza digitale: un titolo che non sta in una riga sola di una tabella stampata', '1'], ['2B', 'Fisica', '7']]],
    [3, 'Hopper Grace', '0 of 18 under contract: 18 short', []],
  ];
  for (const [id, name, hours, activities] of cases) {
    await page.goto(`${server.url}/print/teachers/${id}`);
    const sheet = page.locator('article.sheet');
    assert.equal(await sheet.locator('h1').textContent(), name);
    assert.equal((await facts(sheet)).Hours, hours, name);
    assert.deepEqual(await rows(sheet), activities, name);
  }
  await page.goto(`${server.url}/print/teachers`);
  assert.deepEqual(await page.locator('article.sheet h1').allTextContents(), ['Hopper Grace', 'Lovelace Ada', 'Zanetti Nicolò']);
});

test('a sheet of a record that is not there is the failure reply', async () => {
  sql('UPDATE classes SET deleted_at = NOW() WHERE id = 3', database);
  for (const target of ['/print/classes/3', '/print/classes/99', '/print/teachers/abc']) {
    const reply = await page.request.get(`${server.url}${target}`);
    assert.equal(reply.status(), 500, target);
    assert.match(await reply.text(), /^PANIC: record not found\n/, target);
  }
});
