// The preview's user names against the ones the server stores, and a school-sized file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createDatabase, sql, startServer } from '../support/server.mjs';
import { launch } from './browser.mjs';
import { logIn } from './session.mjs';

const database = 'e2e_import_preview';
let server;
let browser;
let page;
before(async () => {
  server = await startServer({ database: createDatabase(database) });
  browser = await launch();
  page = await (await browser.newContext()).newPage();
  await logIn(page, server);
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

test('username.js derives the user name the server stores', async () => {
  const names = [
    ['Mary Ann', "D'Arcy-Lopez"], ["O' Neil", 'Smith-Jones'], ['Anne\u2011Marie', 'Rossi'], ['J. R.', 'Doe'],
    ['Élodie', ''], ['', ''], ['İlker', 'ŞAHİN'], ['ΟΔΥΣΣΕΑΣ', 'ΣΑΣ'], ['\u1E9Eusanne', 'GROẞ'],
    ['\u01C4ordje', '\u01C5ivković'], ['ЁЛКА', 'ПАЛКИНА'], ['ᲜᲘᲜᲝ', 'ᲒᲔᲚᲐᲨᲕᲘᲚᲘ'], ['ᏣᎳᎩ', 'Ꭰ'],
    ['\u{10400}ESERET', '\u{1E900}DLAM'], ['Ann\tB', 'D’Angelo'], ['ÅSA', 'Ø\u0301STERGÅRD'], ['  ', '--'], ['', 'Aldighieri'],
  ];
  const csv = `NOME,COGNOME\n${names.map((r) => r.map((f) => `"${f}"`).join(',')).join('\n')}\n`;
  await page.goto(`${server.url}/teachers`);
  const derived = await page.evaluate(async ({ text, rows }) => {
    // Sent as it stands, past the page's own reading, so that even blank names reach the server.
    const form = new FormData();
    form.append('teachers_import', new Blob([text], { type: 'text/csv' }), 'names.csv');
    const reply = await fetch('/teachers/import', { method: 'POST', body: form });
    if (!reply.ok) throw new Error(await reply.text());
    const { username } = await import('/js/username.js');
    return rows.map(([n, s]) => username(n, s));
  }, { text: csv, rows: names });
  const stored = sql('SELECT HEX(username) FROM teachers ORDER BY id', database).map(([h]) => Buffer.from(h, 'hex').toString('utf8'));
  assert.deepEqual(derived, stored);
  assert.equal(stored[0], 'maryann.darcylopez');
  assert.equal(stored[5], '.');
});

test('a 10,000-row teachers file previews at once and marks the stored ones', async (t) => {
  const rows = Array.from({ length: 10000 }, (_, i) => `Nome${i},"Cognome ${i}, ${i % 7 ? 'sede' : 'succursale'}"`);
  const text = `NOME,COGNOME\n${rows.join('\n')}\n`;
  sql(`INSERT INTO teachers (name, surname, username, created_at, updated_at) VALUES
       ('Nome1', 'Cognome 1, sede', 'nome1.cognome1,sede', NOW(), NOW()),
       ('Nome7', 'Cognome 7, succursale', 'nome7.cognome7,succursale', NOW(), NOW())`, database);
  await page.goto(`${server.url}/teachers`);
  const started = Date.now();
  await page.getByLabel('CSV file').setInputFiles({ name: 'big.csv', mimeType: 'text/csv', buffer: Buffer.from(text) });
  await page.locator('.import-summary').filter({ hasText: '10,000 teachers read from big.csv, 2 of them already there.' }).waitFor();
  const ms = Date.now() - started;
  t.diagnostic(`10,000-row preview shown ${ms} ms after the file was chosen`);
  assert.equal(await page.locator('.import-preview caption').textContent(), 'The first 20 of 10,000 rows');
  assert.equal(await page.getByRole('button', { name: 'Import 9,998 teachers' }).count(), 1);
});
