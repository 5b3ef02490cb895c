// The subjects, classes, activities, school and dashboard pages on the real binary. The server
// runs on templates of the test's own that print the page data, so each check reads exactly
// what a handler hands its template.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createDatabase, get, repoRoot, sql, startServer } from '../support/server.mjs';
import { makeCookie, validToken } from '../support/tokens.mjs';
import { assertDeletionReply, assertFailure } from '../support/replies.mjs';

const database = 'http_organisation';
let s;
let cwd;
before(async () => {
  cwd = fs.mkdtempSync(path.join(os.tmpdir(), 'solvia-pages-'));
  fs.cpSync(path.join(repoRoot, 'tests/http/fixtures/pages'), path.join(cwd, 'templates'), { recursive: true });
  fs.mkdirSync(path.join(cwd, 'dist'));
  s = await startServer({ database: createDatabase(database), cwd, env: { SOLVIA_LOG_LEVEL: '0' } });
});
after(async () => {
  await s.stop();
  fs.rmSync(cwd, { recursive: true, force: true });
});
beforeEach(() => {
  sql(['teachers', 'classes', 'subjects', 'activities', 'schools', 'issues', 'teacher_classes', 'teacher_subjects']
    .map((t) => `TRUNCATE ${t}`).join('; '), database);
});

const rows = (query) => sql(query, database);
const cookie = makeCookie({ token: validToken() });
const request = (target, init = {}) => get(s, target, { ...init, headers: { Cookie: cookie, ...init.headers } });
const page = async (target) => {
  const r = await request(target);
  assert.equal(r.status, 200, target);
  return r.text();
};
const post = (target, form) => request(target, {
  method: 'POST', body: new URLSearchParams(form).toString(),
  headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
});
const del = (target) => request(target, { method: 'DELETE' });
async function seeOther(reply, location) {
  assert.equal(reply.status, 303, await reply.clone().text());
  assert.equal(reply.headers.get('location'), location);
}
// The failure reply for a request still under way (its log entry is not written yet).
const failure = async (sent, message) => {
  const from = s.stderr.length;
  return assertFailure(s, await sent, message, from);
};

function teachers(...surnames) {
  rows(`INSERT INTO teachers (name, surname, created_at, updated_at) VALUES
        ${surnames.map((n) => `('T', '${n}', NOW(), NOW())`).join(', ')}`);
}
const named = (table, ...names) => rows(`INSERT INTO ${table} (name, created_at, updated_at) VALUES
  ${names.map((n) => `('${n}', NOW(), NOW())`).join(', ')}`);

test('subjects: sorted list with teachers, show, add, update answering the list, delete', async () => {
  named('subjects', 'chemistry', 'algebra', 'Biology');
  teachers('Rossi', 'Bianchi');
  rows('INSERT INTO teacher_subjects (subject_id, teacher_id) VALUES (2, 1), (2, 2)');
  assert.equal(await page('/subjects'), '2 algebra [2 1 ]\n3 Biology []\n1 chemistry []\n');
  assert.equal(await page('/subjects/002'), '2 algebra 0 [2 1 ]');
  assert.equal(await page('/subjects/1'), '1 chemistry 0 []');
  assert.equal(await page('/subjects/add'), 'false /subjects/add');
  await failure(request('/subjects/007/update'), 'record not found');

  await seeOther(await post('/subjects/add', { Name: 'Latin' }), '/subjects/4');
  assert.equal(await page('/subjects/002/update'), 'true /subjects/2/update algebra');
  const updated = await post('/subjects/2/update', { Name: '', DepartmentId: '5' });
  assert.equal(updated.status, 200);
  assert.equal(await updated.text(), '1 chemistry []\n2 algebra []\n3 Biology []\n4 Latin []\n', 'database order, no teachers');
  assert.deepEqual(rows('SELECT name, department_id FROM subjects WHERE id = 2'), [['algebra', '5']]);

  await assertDeletionReply(await del('/subjects/3/delete'), '/subjects');
  await failure(request('/subjects/3'), 'record not found');
  await failure(del('/subjects/3/delete'), 'record not found');
  assert.deepEqual(rows('SELECT COUNT(*) FROM teacher_subjects'), [['2']], 'links stay');
});

test('a form that binds no field of the record saves nothing', async () => {
  named('subjects', 'algebra');
  await failure(post('/subjects/add', { Name: 'x', foo: '1' }), 'schema: invalid path "foo"');
  await failure(post('/subjects/1/update', { Name: 'y', foo: '1', bar: '2' }), /^PANIC: schema: invalid path "(foo|bar)" \(and 1 other error\)$/);
  await failure(post('/activities/add', { class_id: '1', subject_id: '1', Hours: 'abc' }), 'schema: error converting value for "Hours"');
  assert.deepEqual(rows('SELECT name FROM subjects'), [['algebra']]);
  assert.deepEqual(rows('SELECT COUNT(*) FROM activities'), [['0']]);
});

test('classes: sorted list, roles linked once and kept, show with a deleted coordinator', async () => {
  named('classes', '2a', '1B', '1a');
  teachers('Verdi', 'Rossi', 'Bianchi', 'Neri');
  assert.equal(await page('/classes'), '3 1a []\n2 1B []\n1 2a []\n');
  assert.equal(await page('/classes/add'), 'false /classes/add [3 4 2 1 ]');

  await seeOther(await post('/classes/add', { Name: '3C', coordinator_id: '3', minuter_id: '3' }), '/classes/4');
  assert.deepEqual(rows('SELECT teacher_id, class_id FROM teacher_classes'), [['3', '4']]);
  assert.deepEqual(rows('SELECT coordinator_id, minuter_id FROM classes WHERE id = 4'), [['3', '3']]);

  let from = s.stderr.length;
  assert.equal(await page('/classes/4/update'), 'true /classes/4/update [3 4 2 1 ] 3C coordinator=[selected    ] minuter=[selected    ]');
  assert.match(s.stderr.slice(from), /^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d Coordinator ID 3\n$/);
  from = s.stderr.length;
  assert.equal(await page('/classes/1/update'), 'true /classes/1/update [3 4 2 1 ] 2a coordinator=[    ] minuter=[    ]');
  assert.match(s.stderr.slice(from), /Coordinator ID 0\n$/);

  await seeOther(await post('/classes/4/update', { coordinator_id: '4' }), '/classes/4');
  assert.deepEqual(rows('SELECT teacher_id FROM teacher_classes ORDER BY teacher_id'), [['3'], ['4']], 'the replaced coordinator stays linked');
  await seeOther(await post('/classes/4/update', { coordinator_id: '', Name: '3D' }), '/classes/4');
  assert.deepEqual(rows('SELECT name, coordinator_id, minuter_id FROM classes WHERE id = 4'), [['3D', '4', '3']]);
  await seeOther(await post('/classes/4/update', { coordinator_id: '0' }), '/classes/4');
  assert.deepEqual(rows('SELECT coordinator_id FROM classes WHERE id = 4'), [['0']]);
  assert.equal(rows('SELECT COUNT(*) FROM teacher_classes')[0][0], '2', 'nobody unlinked');

  rows("INSERT INTO teacher_subjects (subject_id, teacher_id) VALUES (1, 3); INSERT INTO subjects (name) VALUES ('Art')");
  rows('UPDATE classes SET coordinator_id = 4 WHERE id = 4; UPDATE teachers SET deleted_at = NOW() WHERE id = 4');
  assert.equal(await page('/classes/4'), '3D coordinator=0 minuter=3 [Bianchi:Art, ]');

  await failure(post('/classes/add', { Name: '5E', coordinator_id: '99' }), 'record not found');
  assert.deepEqual(rows("SELECT coordinator_id FROM classes WHERE name = '5E'"), [['99']], 'the class is stored first');
  await assertDeletionReply(await del('/classes/1/delete'), '/classes');
  await failure(request('/classes/1'), 'record not found');
});

test('activities: built names, teacher hours and links through add, changes and delete', async () => {
  named('classes', '1A');
  named('subjects', 'Mathematics', 'Physics');
  teachers('Rossi', 'Bianchi');
  const hours = () => rows('SELECT curr_hours FROM teachers ORDER BY id').map((r) => r[0]);
  const links = () => [rows('SELECT teacher_id, class_id FROM teacher_classes ORDER BY 1, 2'),
    rows('SELECT teacher_id, subject_id FROM teacher_subjects ORDER BY 1, 2')];

  assert.equal(await page('/activities/add'), 'false /activities/add 2/1/2');
  await seeOther(await post('/activities/add', { class_id: '1', subject_id: '1', teacher_id: '1', Hours: '3', Name: 'ignored' }), '/activities');
  assert.equal(await page('/activities'), '1 1A Mathematics 3h class=1A subject=Mathematics teacher=Rossi\n');
  assert.deepEqual(hours(), ['3', 'NULL']);
  assert.deepEqual(links(), [[['1', '1']], [['1', '1']]]);
  assert.equal(await page('/activities/1/update'),
    'true /activities/1/update 2/1/2 1A Mathematics 3h teacher=[ selected ] class=[selected ] subject=[selected  ]');

  await seeOther(await post('/activities/1/update', { teacher_id: '2', Hours: '5' }), '/activities');
  assert.deepEqual(hours(), ['0', '5']);
  assert.deepEqual(links(), [[['2', '1']], [['2', '1']]]);
  // Negative hours are refused with the form again, and nothing is stored.
  const refused = await post('/activities/1/update', { teacher_id: '', Hours: '-2', subject_id: '2' });
  assert.equal(refused.status, 422);
  assert.deepEqual(rows('SELECT name, teacher_id FROM activities'), [['1A Mathematics 5h', '2']]);
  await seeOther(await post('/activities/1/update', { teacher_id: '', Hours: '0', subject_id: '2' }), '/activities');
  assert.deepEqual(rows('SELECT name, teacher_id FROM activities'), [['1A Physics 0h', '2']]);
  await seeOther(await post('/activities/1/update', { teacher_id: '0' }), '/activities');
  assert.equal(await page('/activities/1/update'),
    'true /activities/1/update 2/1/2 1A Physics 0h teacher=[  ] class=[selected ] subject=[ selected ]');

  await seeOther(await post('/activities/add', { class_id: '1', subject_id: '2', teacher_id: '1', Hours: '4', _duplicate: 'add' }), '/activities');
  assert.deepEqual(hours(), ['4', '0']);
  await assertDeletionReply(await del('/activities/2/delete'), '/activities');
  assert.deepEqual(hours(), ['0', '0']);
  // A subject change that keeps the teacher keeps the teacher's link to the old subject.
  assert.deepEqual(links(), [[], [['2', '1']]]);
  await failure(request('/activities/2/update'), 'record not found');
});

test('a refused activity stores nothing, and one whose records are gone can still be moved and deleted', async () => {
  named('classes', '1A');
  named('subjects', 'Mathematics');
  teachers('Rossi', 'Bianchi');
  for (const form of [{ subject_id: '1', Hours: '2' }, { class_id: '1', subject_id: '9', Hours: '2' },
    { class_id: '1', subject_id: '1', teacher_id: '7', Hours: '2' }]) {
    await failure(post('/activities/add', form), 'record not found');
  }
  assert.deepEqual(rows('SELECT COUNT(*) FROM activities'), [['0']]);

  await seeOther(await post('/activities/add', { class_id: '1', subject_id: '1', teacher_id: '1', Hours: '2' }), '/activities');
  await seeOther(await post('/activities/add', { class_id: '1', subject_id: '1', teacher_id: '2', Hours: '3', _duplicate: 'add' }), '/activities');
  rows('UPDATE teachers SET deleted_at = NOW() WHERE id = 1');
  await seeOther(await post('/activities/1/update', { teacher_id: '2' }), '/activities');
  assert.deepEqual(rows('SELECT curr_hours FROM teachers WHERE id = 2'), [['5']]);
  rows('UPDATE teachers SET deleted_at = NOW() WHERE id = 2; UPDATE classes SET deleted_at = NOW()');
  await assertDeletionReply(await del('/activities/2/delete'), '/activities');
  assert.deepEqual(rows('SELECT COUNT(*) FROM activities WHERE deleted_at IS NULL'), [['1']]);
});

test('school: an empty record until saved, every edit back to /school/1, counts of live records', async () => {
  named('subjects', 'Art', 'Latin');
  teachers('Rossi');
  assert.equal(await page('/school/1'), '0   1 2 0 0 0');
  assert.equal(await page('/school/1/update'), 'true 0 ');
  await seeOther(await post('/school/1/update', { Name: 'Liceo', Address: 'Via Roma 1' }), '/school/1');
  assert.equal(await page('/school/001'), '1 Liceo Via Roma 1 1 2 0 0 0');
  await seeOther(await post('/school/1/update', { Name: 'Liceo Galilei', Address: '' }), '/school/1');
  assert.deepEqual(rows('SELECT id, name, address FROM schools'), [['1', 'Liceo Galilei', 'Via Roma 1']]);
  await seeOther(await post('/school/2/update', { Name: 'Second' }), '/school/1');
  assert.deepEqual(rows('SELECT id, name FROM schools ORDER BY id'), [['1', 'Liceo Galilei'], ['2', 'Second']]);
  const show = await request('/school/x', { method: 'DELETE' });
  assert.equal(await show.text(), '0   1 2 0 0 0', 'any method, any id');
  await del('/subjects/1/delete');
  assert.equal(await page('/school/1'), '1 Liceo Galilei Via Roma 1 1 1 0 0 0');
  await failure(post('/school/1/update', { Nome: 'x' }), 'schema: invalid path "Nome"');
});

test('dashboard: counts and issues; only the first reload_issues=true recomputes and clears', async () => {
  teachers('Rossi', 'Bianchi');
  named('classes', '1A');
  named('subjects', 'Art');
  rows(`INSERT INTO activities (name, class_id, subject_id, teacher_id, hours, created_at, updated_at)
        VALUES ('a', 1, 1, 1, 4, NOW(), NOW());
        INSERT INTO issues (description, teacher_id, created_at, updated_at) VALUES
        ('over', 1, NOW(), NOW()), ('gone', 9, NOW(), NOW()), ('old', 2, NOW(), NOW())`);
  const dashboard = '2 1 1 1\nover teacher=1\ngone teacher=0\nold teacher=2\n';
  for (const query of ['', '?reload_issues=TRUE', '?reload_issues=1', '?reload_issues=false&reload_issues=true']) {
    assert.equal(await page(`/${query}`), dashboard, query);
  }
  assert.deepEqual(rows('SELECT curr_hours FROM teachers ORDER BY id'), [['NULL'], ['NULL']]);
  const from = s.stderr.length;
  await seeOther(await request('/?reload_issues=true&reload_issues=false', { method: 'POST' }), '/');
  assert.match(s.stderr.slice(from), /Reloading issues\.\.\.\n$/);
  assert.deepEqual(rows('SELECT curr_hours FROM teachers ORDER BY id'), [['4'], ['0']]);
  assert.equal(await page('/'), '2 1 1 1\ngone teacher=0\n1A has no coordinator teacher=0\n');
  rows('TRUNCATE teachers');
  await seeOther(await request('/?reload_issues=true'), '/');
});

test('routes: show pages come before import, add before show, methods fall through to static files', async () => {
  for (const kind of ['classes', 'subjects']) await failure(request(`/${kind}/import`), 'record not found');
  assert.equal(await page('/subjects/add'), 'false /subjects/add');
  for (const [method, target] of [['DELETE', '/subjects/add'], ['PUT', '/classes/1/delete'], ['PUT', '/subjects/1'], ['DELETE', '/school/1/update']]) {
    const r = await request(target, { method });
    assert.equal(r.status, 404, `${method} ${target}`);
    assert.equal(await r.text(), '404 page not found\n');
  }
  const anon = await get(s, '/', { method: 'OPTIONS' });
  assert.equal(anon.status, 307);
  assert.equal(anon.headers.get('location'), '/login');
});
