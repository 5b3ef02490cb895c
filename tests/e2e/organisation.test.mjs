// What a school secretary does on the subjects, classes, activities, school and dashboard pages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openSession, review } from './session.mjs';

let session;
let server;
let context;
let page;
let rows;
let go;
let browser;
before(async () => {
  session = await openSession('e2e_organisation', {
    fixture: `INSERT INTO teachers (name, surname, username, hours, curr_hours, created_at, updated_at) VALUES
              ('Ada', 'Lovelace', 'ada.lovelace', 18, 0, NOW(), NOW()),
              ('Alan', 'Turing', 'alan.turing', 12, 0, NOW(), NOW())`,
  });
  ({ server, browser, context, page, rows, go } = session);
});
after(() => session?.close());

const posts = (path) => server.requestLog().filter((l) => l.includes(`"POST ${path} `)).length;

test('add a subject and a class with a coordinator, then see them on their pages', async () => {
  await go('/subjects');
  await review(page, 'subjects-empty');
  await page.getByRole('link', { name: 'Add subject' }).click();
  await page.getByLabel('Name').fill('Mathematics');
  await review(page, 'subjects-add');
  await page.getByRole('button', { name: 'Add subject' }).click();
  await page.getByRole('heading', { name: 'Mathematics' }).waitFor();
  assert.match(new URL(page.url()).pathname, /^\/subjects\/\d+$/);
  await review(page, 'subjects-show');

  await go('/classes/add');
  await page.getByLabel('Name').fill('1A');
  await page.getByLabel('Coordinator').selectOption({ label: 'Lovelace Ada' });
  await review(page, 'classes-add');
  await page.getByRole('button', { name: 'Add class' }).click();
  await page.getByRole('heading', { name: 'Class 1A' }).waitFor();
  assert.ok(await page.getByRole('link', { name: 'Lovelace Ada' }).isVisible(), 'the coordinator');
  assert.ok(await page.getByRole('link', { name: 'Lovelace', exact: true }).isVisible(), 'linked as a teacher');
  await review(page, 'classes-show');
  assert.deepEqual(rows('SELECT teacher_id, class_id FROM teacher_classes'), [['1', '1']]);

  await page.getByRole('link', { name: 'Edit' }).click();
  assert.equal(await page.getByLabel('Coordinator').inputValue(), '1');
  assert.equal(await page.getByLabel('Minute-taker').inputValue(), '0');
  await review(page, 'classes-edit');
});

test('an activity is named, counts towards its teacher, follows a teacher change and goes after confirming', async () => {
  await go('/activities/add');
  await page.getByLabel('Class').selectOption({ label: '1A' });
  await page.getByLabel('Subject').selectOption({ label: 'Mathematics' });
  await page.getByLabel('Teacher').selectOption({ label: 'Turing Alan' });
  await page.getByLabel('Weekly hours').fill('3');
  await review(page, 'activities-add');
  await page.getByRole('button', { name: 'Add activity' }).click();
  await page.waitForURL(`${server.url}/activities`);
  await page.getByRole('link', { name: '1A Mathematics 3h' }).waitFor();
  await review(page, 'activities');
  assert.deepEqual(rows('SELECT surname, curr_hours FROM teachers ORDER BY id'), [['Lovelace', '0'], ['Turing', '3']]);

  await page.getByRole('link', { name: '1A Mathematics 3h' }).click();
  assert.equal(await page.getByLabel('Teacher').inputValue(), '2');
  await review(page, 'activities-edit');
  await page.getByLabel('Teacher').selectOption({ label: 'Lovelace Ada' });
  await page.getByLabel('Weekly hours').fill('4');
  await page.getByRole('button', { name: 'Save' }).click();
  await page.getByRole('link', { name: '1A Mathematics 4h' }).waitFor();
  assert.deepEqual(rows('SELECT surname, curr_hours FROM teachers ORDER BY id'), [['Lovelace', '4'], ['Turing', '0']]);

  const row = page.getByRole('row', { name: /1A Mathematics 4h/ });
  await row.getByRole('link', { name: 'Delete' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  assert.equal(rows('SELECT COUNT(*) FROM activities WHERE deleted_at IS NULL')[0][0], '1', 'cancel keeps it');
  await row.getByRole('link', { name: 'Delete' }).click();
  assert.match(await dialog.textContent(), /Delete the activity “1A Mathematics 4h”\?/);
  await dialog.getByRole('button', { name: 'Delete' }).click();
  await page.getByText('No activities yet.').waitFor();
  assert.deepEqual(rows('SELECT surname, curr_hours FROM teachers ORDER BY id'), [['Lovelace', '0'], ['Turing', '0']]);
});

test('a refused form shows the message above it and a double-click sends one request', async () => {
  await go('/activities/add');
  await page.getByLabel('Class').selectOption({ label: '1A' });
  await page.getByLabel('Subject').selectOption({ label: 'Mathematics' });
  await page.getByLabel('Weekly hours').fill('2');
  rows("UPDATE classes SET deleted_at = NOW() WHERE name = '1A'");
  await page.getByRole('button', { name: 'Add activity' }).click();
  const alert = page.getByRole('alert');
  await alert.filter({ hasText: 'record not found' }).waitFor();
  assert.equal(await alert.textContent(), 'record not found');
  assert.equal(new URL(page.url()).pathname, '/activities/add');
  assert.equal(rows('SELECT COUNT(*) FROM activities WHERE deleted_at IS NULL')[0][0], '0', 'nothing stored');
  rows("UPDATE classes SET deleted_at = NULL WHERE name = '1A'");

  const before = posts('/subjects/add');
  await go('/subjects/add');
  await page.getByLabel('Name').fill('<script>alert(1)</script>{{.}}');
  await page.getByRole('button', { name: 'Add subject' }).dblclick();
  await page.waitForURL(/\/subjects\/\d+$/);
  await page.getByRole('heading', { name: '<script>alert(1)</script>{{.}}' }).waitFor();
  assert.equal(posts('/subjects/add') - before, 1);
  assert.equal(rows("SELECT COUNT(*) FROM subjects WHERE name LIKE '<script>%'")[0][0], '1');
});

test('a list filters as one types and sorts by the reader\'s alphabet', async () => {
  rows(`INSERT INTO subjects (name, created_at, updated_at) VALUES
        ('Zoology', NOW(), NOW()), ('Åström studies', NOW(), NOW()), ('biology', NOW(), NOW()), ('Art', NOW(), NOW())`);
  await go('/subjects');
  const names = () => page.locator('#subjects-table tbody tr:not([hidden]) td:first-child').allTextContents();
  // The server sorts names as the reader's language does: "Å" beside "A", letter case not counted.
  assert.deepEqual((await names()).filter((n) => !n.startsWith('<')),
    ['Art', 'Åström studies', 'biology', 'Mathematics', 'Zoology']);
  await page.getByRole('button', { name: 'Subject' }).click();
  assert.deepEqual((await names()).filter((n) => !n.startsWith('<')),
    ['Art', 'Åström studies', 'biology', 'Mathematics', 'Zoology']);
  assert.equal(await page.getByRole('columnheader', { name: 'Subject' }).getAttribute('aria-sort'), 'ascending');
  await page.getByRole('button', { name: 'Subject' }).click();
  assert.equal((await names())[0], 'Zoology');

  await page.getByLabel('Filter').fill('astrom');
  assert.deepEqual(await names(), ['Åström studies']);
  assert.equal(await page.locator('[data-count-for="subjects-table"]').textContent(), '1 of 6');
  await review(page, 'subjects-filtered');
  await page.getByLabel('Filter').fill('');
  assert.equal((await names()).length, 6);
});

test('the school is edited and the dashboard reloads its issues', async () => {
  await go('/school/1');
  await page.getByText('not filled in yet').waitFor();
  await review(page, 'school-empty');
  await page.getByRole('link', { name: 'Edit' }).click();
  await page.getByLabel('Name').fill('Liceo Galilei');
  await page.getByLabel('Address').fill('Via Roma 1, Pisa');
  await review(page, 'school-edit');
  await page.getByRole('button', { name: 'Save' }).click();
  await page.getByRole('heading', { name: 'Liceo Galilei' }).waitFor();
  assert.equal(new URL(page.url()).pathname, '/school/1');
  await review(page, 'school');

  rows(`INSERT INTO issues (description, type, reported, teacher_id, created_at, updated_at) VALUES
        ('Hours over contract', 1, 0, 1, NOW(), NOW()), ('Teacher left', 2, 1, 99, NOW(), NOW())`);
  rows("UPDATE teachers SET curr_hours = 40 WHERE surname = 'Turing'");
  await page.getByRole('link', { name: 'solvia' }).click();
  await page.getByRole('heading', { name: 'Dashboard' }).waitFor();
  assert.equal(await page.getByRole('link', { name: 'Dashboard' }).getAttribute('aria-current'), 'page');
  assert.ok(await page.getByRole('cell', { name: 'Hours over contract' }).isVisible());
  await review(page, 'dashboard');
  await page.getByRole('button', { name: 'Recompute hours and check again' }).click();
  await page.getByRole('cell', { name: 'Teacher left' }).waitFor();
  assert.equal(await page.getByRole('cell', { name: 'Hours over contract' }).count(), 0);
  assert.equal(new URL(page.url()).pathname, '/');
  assert.deepEqual(rows("SELECT curr_hours FROM teachers WHERE surname = 'Turing'"), [['0']]);
});

test('without script the forms post as they are and lists show every row', async () => {
  const plain = await browser.newContext({ javaScriptEnabled: false, storageState: await context.storageState() });
  const p = await plain.newPage();
  await p.goto(`${server.url}/subjects/add`);
  await p.getByLabel('Name').fill('Latin');
  await p.getByRole('button', { name: 'Add subject' }).click();
  await p.getByRole('heading', { name: 'Latin' }).waitFor();
  await p.goto(`${server.url}/subjects`);
  assert.equal(await p.getByLabel('Filter').isVisible(), false, 'no filter box without script');
  assert.equal(await p.locator('#subjects-table tbody tr').count(), 7);
  await plain.close();
});
