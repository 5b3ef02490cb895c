// What a secretary's spreadsheet exports do on the import forms: each real file is chosen in the
// page, previewed, sent, and the stored rows are compared byte for byte.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { createDatabase, repoRoot, sql, startServer } from '../support/server.mjs';
import { launch } from './browser.mjs';
import { logIn, review } from './session.mjs';

const database = 'e2e_import';
let server;
let browser;
let page;
before(async () => {
  server = await startServer({ database: createDatabase(database), env: { SOLVIA_DOMAIN: 'scuola.example' } });
  browser = await launch();
  page = await (await browser.newContext()).newPage();
  await logIn(page, server);
  // Keeps the text of each uploaded file past the navigation that follows the upload.
  await page.addInitScript(() => {
    const send = window.fetch;
    window.fetch = async (target, init) => {
      const file = init?.body instanceof FormData && [...init.body.values()].find((v) => v instanceof Blob);
      if (file) sessionStorage.setItem('sent-file', await file.text());
      return send(target, init);
    };
  });
});
after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(() => sql('TRUNCATE teachers; TRUNCATE classes; TRUNCATE subjects', database));

const fixture = (name) => path.join(repoRoot, 'tests/e2e/fixtures/import', name);
const go = (target) => page.goto(`${server.url}${target}`);
const choose = (file) => page.getByLabel('CSV file').setInputFiles(file);
const summary = () => page.locator('.import-summary');
const notes = () => page.locator('.import-notes li').allTextContents();
const alert = () => page.locator('[data-form-error]');
const posts = (target) => server.requestLog().filter((l) => l.includes(`"POST ${target} `)).length;
// The stored text of each column as hexadecimal UTF-8, so that a replaced or re-encoded byte shows.
const hex = (text) => Buffer.from(text, 'utf8').toString('hex').toUpperCase();
const stored = (table, columns) => sql(`SELECT ${columns.map((c) => `HEX(${c})`).join(', ')} FROM ${table} ORDER BY id`, database);
const expectStored = (table, columns, rows) => assert.deepEqual(stored(table, columns), rows.map((r) => r.map(hex)));

// Sends the form and waits for the list page's line that says what was imported.
async function importAndWait(button, done) {
  const loaded = page.waitForEvent('load');
  await page.getByRole('button', { name: button }).click();
  await loaded;
  await page.getByRole('status').filter({ hasText: done }).waitFor();
  assert.equal(await page.locator('.import-done').textContent(), done);
}

test('a Windows-1252 export keeps its accents, and the same file again is marked already there', async () => {
  const names = [
    ['Niccolò', "Dell'Anna", "niccolò.dellanna"], ['Zoë', 'Ångström', 'zoë.ångström'],
    ['François', 'Lefèvre', 'françois.lefèvre'], ['Jürgen', 'Groß', 'jürgen.groß'],
    ['Renée', 'D’Amico', 'renée.d’amico'], ['José María', 'Núñez-Peña', 'josémaría.núñezpeña'],
    ['Œdipe', 'Šœur', 'œdipe.šœur'],
  ];
  await go('/teachers');
  await choose(fixture('teachers-windows-1252.csv'));
  await summary().filter({ hasText: '7 teachers read from' }).waitFor();
  assert.match((await notes()).join(' '), /Windows-1252/);
  const cells = await page.locator('.import-preview tbody tr').evaluateAll((rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
  assert.deepEqual(cells, names.map(([n, s, u], i) => [String(i + 2), n, s, u, 'new']));
  await review(page, 'import-preview');
  await importAndWait('Import 7 teachers', '7 teachers imported');
  expectStored('teachers', ['name', 'surname', 'username', 'email'], names.map(([n, s, u]) => [n, s, u, `${u}@scuola.example`]));

  await choose(fixture('teachers-windows-1252.csv'));
  await summary().filter({ hasText: '7 teachers read from teachers-windows-1252.csv, 7 of them already there.' }).waitFor();
  assert.equal(await page.locator('.import-preview .badge.there').count(), 7);
  const skip = page.getByLabel('Leave out the 7 rows already there');
  assert.ok(await skip.isChecked());
  await page.getByRole('button', { name: 'Import 0 teachers' }).click();
  await alert().filter({ hasText: 'Every row is already there' }).waitFor();
  await skip.uncheck();
  await importAndWait('Import 7 teachers', '7 teachers imported');
  assert.equal(stored('teachers', ['name']).length, 14, 'imported twice on purpose');
});

test('a UTF-8 export with a byte-order mark and CR LF, and a UTF-16 one with tabs, import under their headers', async () => {
  const cases = [
    ['teachers-utf8-bom-crlf.csv', ['The byte-order mark at the start of the file was dropped.']],
    ['teachers-utf16-tabs.csv', ['The file was saved as UTF-16 text; it was converted to UTF-8.',
      'The columns are separated by tabs; the file is sent separated by commas.']],
  ];
  for (const [file, said] of cases) {
    sql('TRUNCATE teachers', database);
    await go('/teachers');
    await choose(fixture(file));
    await summary().filter({ hasText: '4 teachers read from' }).waitFor();
    assert.deepEqual(await notes(), said);
    await importAndWait('Import 4 teachers', '4 teachers imported');
    expectStored('teachers', ['name', 'surname', 'username'], [
      ['Łukasz', 'Wójcik', 'łukasz.wójcik'], ['Dragan', 'Šimić', 'dragan.šimić'],
      ['Σοφία', 'Παπαδοπούλου', 'σοφία.παπαδοπούλου'], ['Ana-Maria', 'Ionescu', 'anamaria.ionescu'],
    ]);
  }
});

test('a semicolon export is sent as comma-separated CSV with its quoted semicolons, quotes and line breaks', async () => {
  await go('/teachers');
  await choose(fixture('teachers-semicolon.csv'));
  await summary().filter({ hasText: '3 teachers read from' }).waitFor();
  assert.match((await notes()).join(' '), /separated by semicolons/);
  const lines = await page.locator('.import-preview tbody tr td:first-child').allTextContents();
  assert.deepEqual(lines, ['2', '4', '5'], 'the line each row starts on in the file');
  await importAndWait('Import 3 teachers', '3 teachers imported');
  assert.equal(await page.evaluate(() => sessionStorage.getItem('sent-file')), 'NOME,COGNOME,NOTE\n'
    + 'Maria,Rossi; Bianchi,"part-time; Monday\nand Tuesday"\n"Anna ""Nina""",Verdi,\n'
    + 'Luca,Neri,"coordinator of 3B;\nminute-taker of 2A"\n');
  expectStored('teachers', ['name', 'surname'], [['Maria', 'Rossi; Bianchi'], ['Anna "Nina"', 'Verdi'], ['Luca', 'Neri']]);
});

test('a spreadsheet file and a file without COGNOME are refused in the page and nothing is sent', async () => {
  await go('/teachers');
  const before = posts('/teachers/import');
  const cases = [
    ['teachers.xlsx', /^This file is a spreadsheet \(\.xlsx or \.ods\), not CSV text\. .*“Save as”.*“CSV”/],
    ['teachers-no-surname.csv', /^The file has no column “COGNOME”\. Its first row must name the columns “NOME” and “COGNOME”; it holds “NOME”, “CODICE”\.$/],
  ];
  for (const [file, message] of cases) {
    await choose(fixture(file));
    await alert().filter({ hasText: message }).waitFor();
    await review(page, `import-refused-${path.extname(file).slice(1)}`);
    await page.getByRole('button', { name: 'Import' }).click();
    await alert().filter({ hasText: message }).waitFor();
    assert.ok(await page.locator('[data-import-preview]').isHidden(), file);
  }
  assert.equal(posts('/teachers/import'), before);
  assert.equal(stored('teachers', ['name']).length, 0);
});

test('blank spreadsheet rows are left out of a classes file', async () => {
  await go('/classes');
  await choose(fixture('classes-blank-rows.csv'));
  await summary().filter({ hasText: '3 classes read from' }).waitFor();
  assert.deepEqual(await notes(), ['3 blank rows were left out.']);
  await importAndWait('Import 3 classes', '3 classes imported');
  expectStored('classes', ['name'], [['1A'], ['2B'], ['3C']]);
  await review(page, 'import-done');
});

test('a refused row names its line and the rows stored before it, which then count as already there', async () => {
  await go('/teachers');
  await choose(fixture('teachers-long-surname.csv'));
  await summary().filter({ hasText: '4 teachers read from' }).waitFor();
  assert.ok(await page.getByRole('cell', { name: `${'Hopper'.repeat(7).slice(0, 40)}… (300 characters)` }).isVisible());
  await page.getByRole('button', { name: 'Import 4 teachers' }).click();
  const refused = alert().filter({ hasText: 'Line 4 of teachers-long-surname.csv was refused' });
  await refused.waitFor();
  assert.match(await refused.textContent(), /^Line 4 of teachers-long-surname\.csv was refused: .*too long.*\. 2 rows stored before it; the rows after it were not imported\.$/i);
  expectStored('teachers', ['name', 'surname'], [['Ada', 'Lovelace'], ['Alan', 'Turing']]);
  // Sending the file again would store those two twice: the preview now leaves them out.
  await summary().filter({ hasText: '2 of them already there' }).waitFor();
  assert.ok(await refused.isVisible(), 'the failure stays on screen');
  await review(page, 'import-row-refused');
  await page.getByRole('button', { name: 'Import 2 teachers' }).click();
  await alert().filter({ hasText: /^Line 4 of .* Nothing was stored; / }).waitFor();
  assert.equal(stored('teachers', ['name']).length, 2);
});

test('a double-click on Import sends one request', async () => {
  await go('/subjects');
  const before = posts('/subjects/import');
  await choose(path.join(repoRoot, 'samples/subjects.csv'));
  await summary().filter({ hasText: '5 subjects read from' }).waitFor();
  await page.getByRole('button', { name: 'Import 5 subjects' }).dblclick();
  await page.getByRole('status').filter({ hasText: '5 subjects imported' }).waitFor();
  assert.equal(posts('/subjects/import'), before + 1);
  expectStored('subjects', ['name'], [['Italiano'], ['Matematica'], ['Storia'], ['Inglese'], ['Scienze motorie']]);
});

test('an activities file names its refused line and column in the file chosen, stores nothing, then imports whole', async () => {
  sql(`TRUNCATE activities;
       INSERT INTO classes (name, created_at, updated_at) VALUES ('1A', NOW(), NOW());
       INSERT INTO subjects (name, created_at, updated_at) VALUES ('Matematica', NOW(), NOW()), ('Storia', NOW(), NOW());
       INSERT INTO teachers (name, surname, username, hours, curr_hours, created_at, updated_at) VALUES
         ('Anna', 'Bianchi', 'anna.bianchi', 18, 0, NOW(), NOW())`, database);
  // Semicolons and a blank row: the copy sent is converted, and its lines differ from the file's.
  const file = (teacher) => ({
    name: 'piano.csv', mimeType: 'text/csv',
    buffer: Buffer.from(`CLASSE;MATERIA;DOCENTE;ORE\r\n1A;Matematica;Bianchi;4\r\n;;;\r\n1A;Storia;${teacher};2\r\n`),
  });
  await go('/activities');
  await choose(file('Verdi'));
  await summary().filter({ hasText: '2 activities read from piano.csv' }).waitFor();
  await page.getByRole('button', { name: 'Import 2 activities' }).click();
  await alert().filter({ hasText: 'Line 4 of piano.csv, column DOCENTE: no teacher is called "Verdi"; nothing was imported.' }).waitFor();
  assert.equal(sql('SELECT COUNT(*) FROM activities', database)[0][0], '0');

  await choose(file('Bianchi Anna'));
  await summary().filter({ hasText: '2 activities read from piano.csv' }).waitFor();
  await importAndWait('Import 2 activities', '2 activities imported');
  assert.deepEqual(sql('SELECT name FROM activities ORDER BY id', database), [['1A Matematica 4h'], ['1A Storia 2h']]);
  assert.equal(sql("SELECT curr_hours FROM teachers WHERE username = 'anna.bianchi'", database)[0][0], '6');
  await review(page, 'import-activities');
});
