import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createDatabase, secrets, startServer } from '../support/server.mjs';
import { launch, logIn } from './browser.mjs';

let server;
let browser;
let page;
before(async () => {
  server = await startServer({ database: createDatabase('e2e_import') });
  browser = await launch();
  page = await (await browser.newContext()).newPage();
  await logIn(page, server, secrets.SOLVIA_ADMIN_PASSWORD);
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

const upload = (name, text) => page.getByLabel('CSV file').setInputFiles({ name, mimeType: 'text/csv', buffer: Buffer.from(text) });

test('an uploaded teachers file lists its teachers, sorted by surname', async () => {
  await upload('teachers.csv', 'NOME,COGNOME\nNicolò,Zanetti\nAda,Lovelace\n');
  await page.getByRole('button', { name: 'Import' }).click();
  await page.getByRole('cell', { name: 'Zanetti', exact: true }).waitFor();
  const surnames = await page.locator('tbody tr td:first-child').allTextContents();
  assert.deepEqual(surnames, ['Lovelace', 'Zanetti']);
  assert.ok(await page.getByRole('cell', { name: 'nicolò.zanetti' }).isVisible());
});

test('a refused file shows its message beside the form and imports nothing', async () => {
  const before = await page.locator('tbody tr').count();
  await upload('bad.csv', 'NOME\nGrace\n');
  await page.getByRole('button', { name: 'Import' }).click();
  const alert = page.getByRole('alert');
  await alert.filter({ hasText: 'surname' }).waitFor();
  assert.equal(await alert.textContent(), 'Error in creating teacher: field surname is empty');
  await page.reload();
  assert.equal(await page.locator('tbody tr').count(), before);
});
