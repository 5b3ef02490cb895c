// Everyday use: refused input says why and stores nothing, every change leaves a notice, a delete
// can be undone (with and without script), the dashboard finds its own issues, the teachers' export
// imports back whole, and the lists read on a phone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { logIn, openSession, review } from './session.mjs';

let session;
let server;
let browser;
let page;
let rows;
let go;
before(async () => {
  session = await openSession('e2e_everyday', {
    fixture: `INSERT INTO teachers (name, surname, username, hours, curr_hours, created_at, updated_at) VALUES
                ('Mario', 'Rossi', 'mario.rossi', 6, 0, NOW(), NOW()),
                ('Anna', 'Bianchi', 'anna.bianchi', 18, 0, NOW(), NOW()),
                ('Mario', 'Rossi', 'mario.rossi1', 0, 0, NOW(), NOW());
              INSERT INTO classes (name, coordinator_id, created_at, updated_at) VALUES
                ('1A', 2, NOW(), NOW()), ('2B', 0, NOW(), NOW());
              INSERT INTO subjects (name, created_at, updated_at) VALUES
                ('Mathematics', NOW(), NOW()), ('Art', NOW(), NOW())`,
  });
  ({ server, browser, page, rows, go } = session);
});
after(() => session?.close());

const count = (table) => rows(`SELECT COUNT(*) FROM ${table} WHERE deleted_at IS NULL`)[0][0];
const notice = () => page.locator('[data-notice]');
const alert = () => page.locator('[data-form-error]');

test('refused input shows its message above the form with the values kept, and stores nothing', async () => {
  const long = 'x'.repeat(300);
  const cases = [
    { form: '/subjects/add', fill: { Name: '   ' }, button: 'Add subject', table: 'subjects', message: 'The name must not be blank.' },
    { form: '/classes/add', fill: { Name: long }, button: 'Add class', table: 'classes', message: 'The name is too long: 300 characters, at most 255.' },
    { form: '/teachers/add', fill: { Name: 'Ugo', Surname: ' ' }, button: 'Add teacher', table: 'teachers', message: 'The surname must not be blank.' },
    { form: '/teachers/add', fill: { Name: 'Ugo', Surname: 'Neri', 'Weekly hours of the contract': '-5' }, button: 'Add teacher',
      table: 'teachers', message: 'The weekly hours of the contract must not be negative.' },
    { form: '/activities/add', select: { Class: '1A', Subject: 'Art' }, fill: { 'Weekly hours': '-2' }, button: 'Add activity',
      table: 'activities', message: 'The weekly hours must not be negative.' },
  ];
  for (const c of cases) {
    const before = count(c.table);
    await go(c.form);
    // The form's own constraints stop most of these in the browser; the server must refuse them
    // all the same, as for a browser that does not check.
    await page.locator('form.form').evaluate((f) => {
      f.noValidate = true;
      for (const input of f.querySelectorAll('input')) input.removeAttribute('maxlength');
    });
    for (const [label, value] of Object.entries(c.select ?? {})) await page.getByLabel(label, { exact: true }).selectOption({ label: value });
    for (const [label, value] of Object.entries(c.fill)) await page.getByLabel(label, { exact: true }).fill(value);
    await page.getByRole('button', { name: c.button }).click();
    await alert().filter({ hasText: c.message }).waitFor();
    assert.equal(new URL(page.url()).pathname, c.form, c.message);
    for (const [label, value] of Object.entries(c.fill)) {
      assert.equal(await page.getByLabel(label, { exact: true }).inputValue(), value, `${c.message}: ${label} kept`);
    }
    assert.equal(count(c.table), before, `${c.message}: nothing stored`);
  }
  await review(page, 'activity-refused');

  // The constraints the forms carry, which stop text and out-of-range numbers before sending.
  await go('/teachers/add');
  assert.equal(await page.getByLabel('Surname').getAttribute('maxlength'), '255');
  const hours = page.getByLabel('Weekly hours of the contract');
  assert.deepEqual([await hours.getAttribute('type'), await hours.getAttribute('min')], ['number', '0']);
  await hours.fill('-1');
  assert.equal(await hours.evaluate((i) => i.validity.rangeUnderflow), true);
});

test('a name already there is asked about; namesakes are told apart by user name', async () => {
  await go('/activities/add');
  const teachers = await page.getByLabel('Teacher').locator('option').allTextContents();
  assert.deepEqual(teachers, ['No teacher yet', 'Bianchi Anna', 'Rossi Mario (mario.rossi)', 'Rossi Mario (mario.rossi1)']);
  await page.getByLabel('Class').selectOption({ label: '1A' });
  await page.getByLabel('Subject').selectOption({ label: 'Mathematics' });
  await page.getByLabel('Teacher').selectOption({ label: 'Rossi Mario (mario.rossi)' });
  await page.getByLabel('Weekly hours').fill('3');
  await page.getByRole('button', { name: 'Add activity', exact: true }).click();
  await notice().filter({ hasText: 'Activity 1A Mathematics 3h added' }).waitFor();

  await go('/activities/add');
  await page.getByLabel('Class').selectOption({ label: '1A' });
  await page.getByLabel('Subject').selectOption({ label: 'Mathematics' });
  await page.getByLabel('Teacher').selectOption({ label: 'Bianchi Anna' });
  await page.getByLabel('Weekly hours').fill('2');
  await page.getByRole('button', { name: 'Add activity', exact: true }).click();
  const question = page.locator('[data-form-question]');
  await question.filter({ hasText: '1A Mathematics already has 3 h with Rossi — add anyway?' }).waitFor();
  assert.equal(count('activities'), '1');
  assert.equal(await page.getByLabel('Weekly hours').inputValue(), '2');
  await review(page, 'activity-duplicate-question');
  await page.getByRole('button', { name: 'Add anyway' }).click();
  await notice().filter({ hasText: 'Activity 1A Mathematics 2h added' }).waitFor();
  assert.equal(count('activities'), '2');
  rows('UPDATE activities SET deleted_at = NOW()');
  rows('UPDATE teachers SET curr_hours = 0; DELETE FROM teacher_classes; DELETE FROM teacher_subjects');
});

test('add, notice, delete, Undo: the activity and its teacher\'s hours and links come back', async () => {
  const hoursOf = () => rows("SELECT curr_hours FROM teachers WHERE username = 'anna.bianchi'")[0][0];
  const linked = () => rows("SELECT COUNT(*) FROM teacher_classes tc JOIN teachers t ON t.id = tc.teacher_id WHERE t.username = 'anna.bianchi'")[0][0];
  await go('/activities/add');
  await page.getByLabel('Class').selectOption({ label: '2B' });
  await page.getByLabel('Subject').selectOption({ label: 'Art' });
  await page.getByLabel('Teacher').selectOption({ label: 'Bianchi Anna' });
  await page.getByLabel('Weekly hours').fill('4');
  await page.getByRole('button', { name: 'Save and add another' }).click();
  await notice().filter({ hasText: 'Activity 2B Art 4h added' }).waitFor();
  // The next activity starts from the same class, subject and teacher: one teacher in five
  // classes is a class and hours each.
  const chosen = (label) => page.getByLabel(label, { exact: true }).locator('option:checked').textContent();
  assert.deepEqual([await chosen('Class'), await chosen('Subject'), await chosen('Teacher')], ['2B', 'Art', 'Bianchi Anna']);
  assert.equal(await page.getByLabel('Weekly hours').inputValue(), '');
  assert.deepEqual([hoursOf(), linked()], ['4', '1']);

  await go('/activities');
  await page.getByRole('row', { name: /2B Art 4h/ }).getByRole('link', { name: 'Delete' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
  await notice().filter({ hasText: 'Activity 2B Art 4h deleted' }).waitFor();
  assert.deepEqual([hoursOf(), linked(), count('activities')], ['0', '0', '0']);
  await review(page, 'activity-deleted-notice');

  await notice().getByRole('button', { name: 'Undo' }).click();
  await notice().filter({ hasText: 'Activity 2B Art 4h restored' }).waitFor();
  assert.ok(await page.getByRole('row', { name: /2B Art 4h/ }).isVisible());
  assert.deepEqual([hoursOf(), linked(), count('activities')], ['4', '1', '1']);
  // The notice is shown once.
  await page.reload();
  assert.equal(await notice().count(), 0);
});

test('without script a delete asks on a page of its own, and a refusal is the form again', async () => {
  const context = await browser.newContext({ javaScriptEnabled: false });
  const plain = await context.newPage();
  try {
    await logIn(plain, server);
    await plain.goto(`${server.url}/subjects`);
    await plain.getByRole('row', { name: /Art/ }).getByRole('link', { name: 'Delete' }).click();
    await plain.getByText('Delete the subject “Art”?').waitFor();
    assert.equal(count('subjects'), '2', 'asking deletes nothing');
    await page.goto(plain.url());
    await review(page, 'delete-confirm');
    await plain.getByRole('button', { name: 'Delete' }).click();
    await plain.locator('[data-notice]').filter({ hasText: 'Subject Art deleted' }).waitFor();
    assert.equal(new URL(plain.url()).pathname, '/subjects');
    assert.equal(count('subjects'), '1');
    await plain.getByRole('button', { name: 'Undo' }).click();
    await plain.locator('[data-notice]').filter({ hasText: 'Subject Art restored' }).waitFor();
    assert.equal(count('subjects'), '2');

    await plain.goto(`${server.url}/subjects/add`);
    await plain.getByLabel('Name').fill('  ');
    await plain.getByRole('button', { name: 'Add subject' }).click();
    await plain.getByText('The name must not be blank.').waitFor();
    assert.equal(count('subjects'), '2');
    await plain.getByLabel('Name').fill('Art');
    await plain.getByRole('button', { name: 'Add subject' }).click();
    await plain.getByText('There is a subject Art already — add anyway?').waitFor();
    await plain.getByRole('button', { name: 'Add anyway' }).click();
    await plain.locator('[data-notice]').filter({ hasText: 'Subject Art added' }).waitFor();
    assert.equal(count('subjects'), '3');
  } finally {
    await context.close();
  }
});

test('the dashboard\'s reload stores the issues it finds, each linked and typed in words', async () => {
  // Rossi is over his 6 h; 2B has no coordinator; an activity has no teacher.
  const [rossi] = rows("SELECT id FROM teachers WHERE username = 'mario.rossi'")[0];
  rows(`INSERT INTO activities (name, class_id, subject_id, teacher_id, hours, created_at, updated_at) VALUES
        ('1A Mathematics 7h', 1, 1, ${rossi}, 7, NOW(), NOW()), ('2B Mathematics 2h', 2, 1, 0, 2, NOW(), NOW())`);
  await go('/');
  await page.getByRole('button', { name: 'Recompute hours and check again' }).click();
  await page.getByRole('cell', { name: 'Over the contract' }).waitFor();
  const issues = await page.locator('table tbody tr').evaluateAll((trs) => trs.map((tr) => [
    tr.cells[0].textContent.trim(), tr.cells[2].textContent.trim(), tr.cells[0].querySelector('a')?.getAttribute('href')]));
  assert.deepEqual(issues.sort(), [
    ['2B Mathematics 2h has no teacher', 'Activity without a teacher', `/activities/${rows("SELECT id FROM activities WHERE teacher_id = 0 AND deleted_at IS NULL")[0][0]}/update`],
    ['2B has no coordinator', 'Class without a coordinator', '/classes/2'],
    ['Bianchi Anna: 4 h assigned, 18 h in the contract', 'Under the contract', `/teachers/${rows("SELECT id FROM teachers WHERE username = 'anna.bianchi'")[0][0]}`],
    ['Rossi Mario: 7 h assigned, 6 h in the contract', 'Over the contract', `/teachers/${rossi}`],
  ].sort());
  await review(page, 'dashboard-issues');
});

test('the teachers\' ORE column is imported and exported back equal', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'solvia-ore-'));
  const file = path.join(dir, 'docenti.csv');
  fs.writeFileSync(file, 'COGNOME,NOME,ORE\nVerdi,Giulia,18\nNeri,Paolo,\nGialli,Sara,12\n');
  await go('/teachers');
  await page.getByLabel('CSV file').setInputFiles(file);
  await page.getByRole('button', { name: 'Import 3 teachers' }).click();
  await page.locator('.import-done').filter({ hasText: '3 teachers imported' }).waitFor();
  fs.rmSync(dir, { recursive: true, force: true });
  const exported = async () => (await page.request.get(`${server.url}/export/teachers.csv`)).text();
  const ore = (csv) => {
    const [head, ...lines] = csv.trim().split(/\r?\n/).map((l) => l.split(','));
    const at = (name) => head.indexOf(name);
    return Object.fromEntries(lines.map((l) => [`${l[at('COGNOME')]} ${l[at('NOME')]}`, l[at('ORE')]]));
  };
  const first = ore(await exported());
  assert.deepEqual([first['Verdi Giulia'], first['Neri Paolo'], first['Gialli Sara']], ['18', '0', '12']);

  // The export, imported into an empty list, gives the same teachers with the same hours.
  const csv = await exported();
  rows('UPDATE teachers SET deleted_at = NOW()');
  const again = path.join(os.tmpdir(), `solvia-export-${process.pid}.csv`);
  fs.writeFileSync(again, csv);
  await go('/teachers');
  await page.getByLabel('CSV file').setInputFiles(again);
  await page.getByRole('button', { name: /^Import \d+ teachers$/ }).click();
  await page.locator('.import-done').waitFor();
  fs.rmSync(again, { force: true });
  assert.deepEqual(ore(await exported()), first);
});

test('a class\'s plan is entered on its page, row by row, against the week', async () => {
  const [cls] = rows("SELECT id FROM classes WHERE name = '2B'")[0];
  rows("INSERT INTO subjects (name, created_at, updated_at) VALUES ('History', NOW(), NOW())");
  await go(`/classes/${cls}`);
  const plan = page.locator('form.plan-row');
  const addRow = async (subject, teacher, hours) => {
    await plan.getByLabel('Subject').selectOption({ label: subject });
    await plan.getByLabel('Teacher').selectOption({ label: teacher });
    await plan.getByLabel('Hours').fill(hours);
    await plan.getByRole('button', { name: 'Add to the plan' }).click();
  };
  const before = rows(`SELECT COALESCE(SUM(hours), 0) FROM activities WHERE class_id = ${cls} AND deleted_at IS NULL`)[0][0];
  await addRow('History', 'Bianchi Anna', '30');
  await notice().filter({ hasText: 'Activity 2B History 30h added' }).waitFor();
  assert.equal(new URL(page.url()).pathname, `/classes/${cls}`);
  // A second row for the same subject is asked about, and the answer comes back to the plan.
  await addRow('History', 'Rossi Mario (mario.rossi)', '5');
  await page.locator('[data-form-question]').filter({ hasText: '2B History already has 30 h with Bianchi — add anyway?' }).waitFor();
  await page.getByRole('button', { name: 'Add anyway' }).click();
  await notice().filter({ hasText: 'Activity 2B History 5h added' }).waitFor();
  assert.equal(new URL(page.url()).pathname, `/classes/${cls}`);
  const total = Number(before) + 35;
  assert.equal(await page.locator("#class-plan .count").textContent(), `${total}\u2009/\u200936\u00a0h`);
  assert.ok(await page.getByRole('cell', { name: 'Bianchi Anna' }).first().isVisible());
  if (total > 36) await page.getByText('The plan has more hours than the 36 periods of the week.').waitFor();
  await review(page, 'class-plan');
});

test('a class\'s plan is copied to other classes with a teacher chosen per row, all at once', async () => {
  const id = (table, where) => rows(`SELECT id FROM ${table} WHERE ${where} AND deleted_at IS NULL`)[0][0];
  const [source, target] = [id('classes', "name = '2B'"), id('classes', "name = '1A'")];
  rows(`INSERT INTO classes (name, coordinator_id, created_at, updated_at) VALUES ('3C', 0, NOW(), NOW())`);
  const third = id('classes', "name = '3C'");
  const live = `deleted_at IS NULL`;
  const plan = rows(`SELECT subject_id, teacher_id, hours, lessons FROM activities WHERE class_id = ${source} AND ${live} ORDER BY id`);
  // The History row the plan's test gave Bianchi goes to Rossi in the copies.
  const historyRow = plan.find((row) => Number(row[2]) === 30);
  const [bianchi, rossi] = [historyRow[1], id('teachers', "username = 'mario.rossi'")];
  const hoursOf = (teacher) => Number(rows(`SELECT curr_hours FROM teachers WHERE id = ${teacher}`)[0][0]);
  const [bianchiBefore, rossiBefore] = [hoursOf(bianchi), hoursOf(rossi)];
  const activitiesIn = (cls) => rows(`SELECT name, teacher_id, hours FROM activities WHERE class_id = ${cls} AND ${live} ORDER BY name, teacher_id`);
  const [targetBefore, thirdBefore] = [activitiesIn(target), activitiesIn(third)];

  await go(`/classes/${source}`);
  await page.getByRole('link', { name: 'Copy this plan' }).click();
  assert.equal(new URL(page.url()).pathname, `/classes/${source}/copy`);
  // Nothing ticked: refused, and nothing stored.
  await page.getByRole('button', { name: 'Copy the plan' }).click();
  await alert().filter({ hasText: 'Choose at least one class to copy the plan to.' }).waitFor();
  assert.deepEqual(activitiesIn(target), targetBefore);

  // Each row defaults to its own teacher.
  const select = page.getByLabel('Teacher for History 30h');
  assert.equal(await select.inputValue(), String(bianchi));
  await select.selectOption({ label: 'Rossi Mario (mario.rossi)' });
  await page.getByLabel('1A', { exact: true }).check();
  await page.getByLabel('3C', { exact: true }).check();
  await review(page, 'class-plan-copy');
  await page.getByRole('button', { name: 'Copy the plan' }).click();
  // 1A has some of these subjects already: asked about, nothing stored, the choices kept.
  const question = page.locator('[data-form-question]');
  await question.waitFor();
  assert.match(await question.locator('p').textContent(), /^1A already has [^;]+ — add anyway\?$/);
  assert.deepEqual([activitiesIn(target), activitiesIn(third)], [targetBefore, thirdBefore]);
  assert.equal(await page.getByLabel('Teacher for History 30h').inputValue(), String(rossi));
  assert.ok(await page.getByLabel('3C', { exact: true }).isChecked());
  await page.getByRole('button', { name: 'Add anyway' }).click();
  await notice().filter({ hasText: `${plan.length * 2} activities copied to 1A, 3C` }).waitFor();
  assert.equal(new URL(page.url()).pathname, `/classes/${target}`);

  // Every row arrived in both classes, named after them, with the chosen teacher.
  for (const [cls, name, before] of [[target, '1A', targetBefore], [third, '3C', thirdBefore]]) {
    const added = activitiesIn(cls).filter((row) => !before.some((b) => JSON.stringify(b) === JSON.stringify(row)));
    const expected = plan.map(([subject, teacher, hours]) => {
      const [subjectName] = rows(`SELECT name FROM subjects WHERE id = ${subject}`)[0];
      // A row whose teacher is gone is copied without one.
      const liveTeacher = rows(`SELECT COUNT(*) FROM teachers WHERE id = ${teacher} AND ${live}`)[0][0] === '1' ? teacher : '0';
      const chosen = subject === historyRow[0] && teacher === historyRow[1] && hours === historyRow[2] ? rossi : liveTeacher;
      return [`${name} ${subjectName} ${hours}h`, chosen, hours];
    });
    assert.deepEqual(added.map(String).sort(), expected.map(String).sort(), `${name}'s new activities`);
  }
  // The teachers' hours follow: Rossi gains the History rows, Bianchi keeps hers as they were
  // apart from the rows she still teaches in the copies.
  const copiedHours = (teacher) => plan.filter((row) => String(row[1]) === String(teacher) && row !== historyRow)
    .reduce((sum, row) => sum + Number(row[2]), 0) * 2;
  assert.equal(hoursOf(bianchi), bianchiBefore + copiedHours(bianchi));
  assert.equal(hoursOf(rossi), rossiBefore + copiedHours(rossi) + Number(historyRow[2]) * 2);
  const [linked] = rows(`SELECT COUNT(*) FROM teacher_classes WHERE teacher_id = ${rossi} AND class_id IN (${target}, ${third})`)[0];
  assert.equal(Number(linked), 2);
});

test('on a phone every list shows names, workload and actions without sideways scrolling', async () => {
  for (const list of ['/teachers', '/classes', '/subjects', '/activities', '/']) {
    await go(list);
    await review(page, `list${list === '/' ? '-dashboard' : list.replace('/', '-')}`);
    await page.setViewportSize({ width: 390, height: 844 });
    const clipped = await page.evaluate(() => {
      const out = [];
      for (const wrap of document.querySelectorAll('.table-wrap')) if (wrap.scrollWidth > wrap.clientWidth) out.push('a table scrolls');
      for (const el of document.querySelectorAll('.row-actions a, .row-actions button, td.card-load')) {
        const box = el.getBoundingClientRect();
        if (box.right > window.innerWidth || el.scrollWidth > el.clientWidth + 1) out.push(el.textContent.trim());
      }
      return out;
    });
    await page.setViewportSize({ width: 1280, height: 800 });
    assert.deepEqual(clipped, [], list);
  }
});
