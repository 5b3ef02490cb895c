// What a school secretary does on the teachers pages and the documents page.
import { test, before, beforeEach, after } from 'node:test';
import assert from 'node:assert/strict';
import { openSession, review } from './session.mjs';

let session;
let server;
let page;
let rows;
let go;
before(async () => {
  session = await openSession('e2e_teachers', {
    env: { SOLVIA_DOMAIN: 'liceo.example' },
    fixture: `INSERT INTO classes (name, created_at, updated_at) VALUES ('1A', NOW(), NOW()), ('2B', NOW(), NOW());
              INSERT INTO subjects (name, created_at, updated_at) VALUES ('Mathematics', NOW(), NOW()), ('Physics', NOW(), NOW())`,
  });
  ({ server, page, rows, go } = session);
});
after(() => session?.close());
// Each test starts from the classes and subjects alone and stores the teachers it needs itself.
beforeEach(() => {
  rows(['teachers', 'teacher_classes', 'teacher_subjects', 'activities'].map((t) => `TRUNCATE ${t}`).join('; '));
});

// The two teachers the first test adds through the form, stored directly.
function storeNamesakes() {
  rows(`INSERT INTO teachers (name, surname, username, email, hours, created_at, updated_at) VALUES
        ('Mary Ann', 'D''Arcy', 'maryann.darcy', 'maryann.darcy@liceo.example', 18, NOW(), NOW()),
        ('Maryann', 'Darcy-Smith', 'maryann.darcysmith', 'maryann.darcysmith@liceo.example', 12, NOW(), NOW())`);
}

async function addTeacher(name, surname, hours) {
  await go('/teachers/add');
  await page.getByLabel('Name', { exact: true }).fill(name);
  await page.getByLabel('Surname').fill(surname);
  await page.getByLabel('Weekly hours of the contract').fill(String(hours));
}

test('the form shows the derived user name and warns when it is taken', async () => {
  await go('/teachers');
  await review(page, 'teachers-empty');
  await addTeacher("Mary Ann", "D'Arcy", 18);
  assert.equal(await page.locator('[data-username-preview]').textContent(), 'maryann.darcy');
  await review(page, 'teachers-add');
  await page.getByRole('button', { name: 'Add teacher' }).click();
  await page.getByRole('heading', { name: "D'Arcy Mary Ann" }).waitFor();
  assert.ok(await page.getByRole('link', { name: 'maryann.darcy@liceo.example' }).isVisible());

  await addTeacher('Maryann', 'Darcy', 12);
  const warning = page.getByText('Another teacher already has the user name maryann.darcy.');
  await warning.waitFor();
  await review(page, 'teachers-add-taken');
  await page.getByLabel('Surname').fill('Darcy-Smith');
  await warning.waitFor({ state: 'hidden' });
  await page.getByRole('button', { name: 'Add teacher' }).click();
  await page.getByRole('heading', { name: 'Darcy-Smith Maryann' }).waitFor();
  assert.deepEqual(rows('SELECT username, email FROM teachers ORDER BY id'),
    [['maryann.darcy', 'maryann.darcy@liceo.example'], ['maryann.darcysmith', 'maryann.darcysmith@liceo.example']]);

  await page.getByRole('link', { name: 'Edit' }).click();
  assert.equal(await page.getByLabel('Surname').inputValue(), 'Darcy-Smith');
  // The preview is the script's, once the form has loaded: its own name is no warning.
  await page.getByText('User name: maryann.darcysmith').waitFor();
  assert.equal(await page.locator('[data-username-taken]').isVisible(), false);
  await review(page, 'teachers-edit');
});

test('classes and subjects are linked and removed on the teacher\'s page without a reload', async () => {
  storeNamesakes();
  await go('/teachers/1');
  const classes = page.getByRole('region', { name: 'Classes' });
  const subjects = page.getByRole('region', { name: 'Subjects' });
  await classes.getByLabel('Link a class').waitFor();
  await classes.getByLabel('Link a class').selectOption({ label: '2B' });
  await classes.getByRole('button', { name: 'Link' }).click();
  await classes.getByRole('link', { name: '2B' }).waitFor();
  await subjects.getByLabel('Link a subject').selectOption({ label: 'Physics' });
  await subjects.getByRole('button', { name: 'Link' }).click();
  await subjects.getByRole('link', { name: 'Physics' }).waitFor();
  assert.deepEqual(await classes.getByLabel('Link a class').locator('option').allTextContents(), ['1A']);
  await review(page, 'teachers-show');
  assert.deepEqual(rows('SELECT teacher_id, class_id FROM teacher_classes'), [['1', '2']]);
  assert.deepEqual(rows('SELECT teacher_id, subject_id FROM teacher_subjects'), [['1', '2']]);

  await classes.getByRole('button', { name: 'Remove 2B' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
  await classes.getByText('Not linked to a class.').waitFor();
  assert.deepEqual(await classes.getByLabel('Link a class').locator('option').allTextContents(), ['1A', '2B']);
  assert.deepEqual(rows('SELECT COUNT(*) FROM teacher_classes'), [['0']]);
  assert.ok(await subjects.getByRole('link', { name: 'Physics' }).isVisible());
});

test('the workload follows the activities and a deleted teacher leaves the list', async () => {
  storeNamesakes();
  await go('/teachers');
  const ada = page.getByRole('row', { name: /D'Arcy/ });
  assert.match(await ada.textContent(), /0\s*\/\s*18\s*h\s*under/);
  await go('/activities/add');
  await page.getByLabel('Class').selectOption({ label: '1A' });
  await page.getByLabel('Subject').selectOption({ label: 'Mathematics' });
  await page.getByLabel('Teacher').selectOption({ label: "D'Arcy Mary Ann" });
  await page.getByLabel('Weekly hours').fill('20');
  await page.getByRole('button', { name: 'Add activity' }).click();
  await page.waitForURL(`${server.url}/activities`);
  await go('/teachers');
  assert.match(await ada.textContent(), /20\s*\/\s*18\s*h\s*over/);
  assert.ok(await ada.getByRole('link', { name: '1A' }).isVisible());
  await review(page, 'teachers');

  const other = page.getByRole('row', { name: /Darcy-Smith/ });
  await other.getByRole('link', { name: 'Delete' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
  await page.waitForURL(`${server.url}/teachers`);
  await other.waitFor({ state: 'detached' });
  assert.equal(await page.locator('#teachers-table tbody tr').count(), 1);
});

test('the documents page lists the example folder with descriptions on demand', async () => {
  await go('/documents');
  const titles = await page.locator('.documents summary').allTextContents();
  assert.ok(titles.includes('Timetable policy'), titles.join());
  assert.ok(titles.length >= 3);
  await page.locator('summary', { hasText: 'Timetable policy' }).click();
  await page.getByText('How the weekly timetable is built').waitFor();
  await review(page, 'documents');
});
