// A school's FET file chosen on the import page, previewed and imported, as a person does it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openSession, review } from './session.mjs';

const school = '/usr/share/doc/fet-data/examples/FET-5-official/Italy/2009/liceo-scientifico.fet';
let s;
before(async () => { s = await openSession('e2e_timetable_import'); });
after(async () => { await s?.close(); });

test('the file is previewed with what it holds and imported with one button', async () => {
  const { page } = s;
  await s.go('/timetable');
  await page.getByRole('link', { name: "Import a school's FET file" }).click();
  await page.getByLabel('FET file').setInputFiles(school);
  await review(page, 'timetable-import-form');
  await page.getByRole('button', { name: 'Preview' }).click();
  await page.getByRole('heading', { name: 'liceo-scientifico.fet: Liceo Scientifico - Italia' }).waitFor();
  assert.equal(Number(s.rows('SELECT COUNT(*) FROM teachers')[0][0]), 0, 'the preview stores nothing');
  assert.match(await page.locator('.import-left-out').textContent(), /1 × Activity preferred starting time/);
  assert.equal(await page.locator('.import-activities caption').textContent(), 'The first 40 of 263 activities');
  await review(page, 'timetable-import-preview');
  await page.getByRole('button', { name: 'Import 49 teachers, 30 classes, 29 subjects and 263 activities' }).click();
  await page.waitForURL(`${s.server.url}/timetable`);
  assert.deepEqual(s.rows('SELECT COUNT(*), SUM(shared_group > 0) FROM activities'), [['263', '42']]);
});
