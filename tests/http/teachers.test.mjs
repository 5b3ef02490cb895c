import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import { createDatabase, get, repoRoot, sql, startServer } from '../support/server.mjs';
import { cookie, dataTemplatesFolder, failure, pageData, send } from '../support/pages.mjs';

const database = 'http_teachers';
let s;
let cwd;
let connection;
before(async () => {
  cwd = dataTemplatesFolder(['teachers', 'teachers_show', 'teachers_add_update']);
  connection = createDatabase(database);
  s = await startServer({ database: connection, cwd, env: { SOLVIA_DOMAIN: 'staff.example' } });
});
after(async () => {
  await s.stop();
  fs.rmSync(cwd, { recursive: true, force: true });
});
beforeEach(() => {
  rows('TRUNCATE teachers; TRUNCATE classes; TRUNCATE subjects; TRUNCATE activities; TRUNCATE issues; '
    + 'TRUNCATE teacher_classes; TRUNCATE teacher_subjects');
});

const rows = (query) => sql(`SET time_zone = '+00:00'; ${query}`, database);
const insertId = (query) => Number(rows(`${query}; SELECT LAST_INSERT_ID()`)[0][0]);
const teacher = (name, surname, extra = '') => insertId(
  `INSERT INTO teachers (name, surname, username, created_at, updated_at${extra ? ', deleted_at' : ''}) `
  + `VALUES ('${name}', '${surname}', LOWER('${name}.${surname}'), NOW(), NOW()${extra ? `, ${extra}` : ''})`);
const named = (table, name) => insertId(`INSERT INTO ${table} (name, created_at, updated_at) VALUES ('${name}', NOW(), NOW())`);

// A GET as a browser navigates (fetch always marks its requests as a script's own).
const navigate = (target, cookies) => new Promise((resolve, reject) => {
  const request = http.get(s.url + target, { headers: { Cookie: cookies, 'Sec-Fetch-Mode': 'navigate', Accept: 'text/html' } }, (reply) => {
    const chunks = [];
    reply.on('data', (c) => chunks.push(c));
    reply.on('end', () => {
      const headers = new Headers();
      for (const [name, value] of Object.entries(reply.headers)) for (const v of [value].flat()) headers.append(name, v);
      resolve(new Response(Buffer.concat(chunks), { status: reply.statusCode, headers }));
    });
  });
  request.on('error', reject);
});

const salted = (username) => {
  const digest = crypto.createHash('sha1').update(`${username}mavu`).digest();
  return Buffer.concat([digest, Buffer.from('mavu')]).toString('base64');
};
const form = (target, fields) => send(s, target, {
  method: 'POST',
  headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
  body: new URLSearchParams(fields).toString(),
});

test('the list is sorted by surname as the language sorts names (an accent beside its letter), with classes and subjects loaded', async () => {
  const ids = {};
  for (const [name, surname] of [['Zoe', 'Émile'], ['Bob', 'beta'], ['Ann', 'Zeta'], ['Al', 'alpha'], ['Ed', 'Delta']]) {
    ids[surname] = teacher(name, surname);
  }
  teacher('Gone', 'Aardvark', 'NOW()');
  const cls = named('classes', '1A');
  const sub = named('subjects', 'Maths');
  rows(`INSERT INTO teacher_classes (teacher_id, class_id) VALUES (${ids.beta}, ${cls}); INSERT INTO teacher_subjects (teacher_id, subject_id) VALUES (${ids.beta}, ${sub})`);

  const data = await pageData(await send(s, '/teachers'), 'teachers');
  assert.deepEqual(data.Teachers.map((t) => t.Surname), ['alpha', 'beta', 'Delta', 'Émile', 'Zeta']);
  const beta = data.Teachers[1];
  assert.deepEqual([beta.Classes.map((c) => c.Name), beta.Subjects.map((x) => x.Name)], [['1A'], ['Maths']]);
  assert.deepEqual(data.Teachers[0].Classes, []);

  // Any method shows the list.
  for (const method of ['POST', 'DELETE']) {
    const again = await pageData(await send(s, '/teachers', { method }), 'teachers');
    assert.equal(again.Teachers.length, 5);
  }
});

test("a teacher's page lists subjects, classes by name and activities by hours, the teacher's own lists empty", async () => {
  const t = teacher('Ada', 'Byron');
  const other = teacher('Alan', 'Turing');
  const classes = ['3B', '1a', '1B'].map((n) => named('classes', n));
  const subjects = ['Maths', 'Art'].map((n) => named('subjects', n));
  for (const c of classes) rows(`INSERT INTO teacher_classes (teacher_id, class_id) VALUES (${t}, ${c})`);
  for (const x of subjects) rows(`INSERT INTO teacher_subjects (teacher_id, subject_id) VALUES (${t}, ${x})`);
  rows(`INSERT INTO teacher_classes (teacher_id, class_id) VALUES (${other}, ${classes[0]})`);
  for (const [hours, who, deleted] of [[6, t, 'NULL'], [2, t, 'NULL'], [4, t, 'NULL'], [9, t, 'NOW()'], [8, other, 'NULL']]) {
    rows(`INSERT INTO activities (name, teacher_id, hours, created_at, updated_at, deleted_at) VALUES ('a${hours}', ${who}, ${hours}, NOW(), NOW(), ${deleted})`);
  }

  for (const target of [`/teachers/${t}`, `/teachers/00${t}`]) {
    const data = await pageData(await send(s, target), 'teachers_show');
    assert.deepEqual(Object.keys(data), ['Teacher', 'Subjects', 'Classes', 'Activities', 'Notice', 'Week', 'Calendar']);
    assert.equal(data.Teacher.ID, t);
    assert.deepEqual([data.Teacher.Classes, data.Teacher.Subjects, data.Teacher.Activities], [[], [], []]);
    assert.deepEqual(data.Subjects.map((x) => x.Name).sort(), ['Art', 'Maths']);
    assert.deepEqual(data.Classes.map((c) => c.Name), ['1a', '1B', '3B']);
    assert.deepEqual(data.Activities.map((a) => a.Hours), [6, 4, 2]);
    // The listed records come without their own relations.
    assert.deepEqual(data.Classes[2].Teachers, []);
  }
});

test('adding derives user name, password and e-mail address, whatever the form sent', async () => {
  const page = await pageData(await send(s, '/teachers/add'), 'teachers_add_update');
  assert.deepEqual([page.Update, page.SubmitUrl, page.Teacher.ID, page.Error], [false, '/teachers/add', 0, '']);

  const r = await form('/teachers/add', {
    Name: 'Mary Ann', Surname: "D'Arcy", Username: 'chosen', Password: 'secret', Email: 'me@elsewhere', Hours: '18',
  });
  assert.equal(r.status, 303);
  const id = Number(rows('SELECT MAX(id) FROM teachers')[0][0]);
  assert.equal(r.headers.get('location'), `/teachers/${id}`);
  assert.equal(await r.text(), '');
  assert.deepEqual(rows(`SELECT name, surname, username, password, email, hours FROM teachers WHERE id = ${id}`),
    [['Mary Ann', "D'Arcy", 'maryann.darcy', salted('maryann.darcy'), 'maryann.darcy@staff.example', '18']]);

  // A key that is no field saves nothing.
  const before = rows('SELECT COUNT(*) FROM teachers')[0][0];
  assert.equal(await failure(await form('/teachers/add', { Name: 'X', Surname: 'Y', foo: '1' })), 'schema: invalid path "foo"');
  assert.equal(rows('SELECT COUNT(*) FROM teachers')[0][0], before);
});

test('editing shows the stored teacher and a surname change derives the credentials again', async () => {
  const id = teacher('Ada', 'Byron');
  const cls = named('classes', '1A');
  rows(`UPDATE teachers SET hours = 12, telephone_number = '555' WHERE id = ${id}; INSERT INTO teacher_classes (teacher_id, class_id) VALUES (${id}, ${cls})`);

  const page = await pageData(await send(s, `/teachers/00${id}/update`), 'teachers_add_update');
  assert.deepEqual([page.Update, page.SubmitUrl, page.Teacher.ID, page.Teacher.Hours, page.Teacher.Classes],
    [true, `/teachers/${id}/update`, id, 12, []]);

  const r = await form(`/teachers/${id}/update`, { Surname: 'Lovelace', Username: 'kept?', Hours: '' });
  assert.equal(r.status, 303);
  assert.equal(r.headers.get('location'), `/teachers/${id}`);
  assert.deepEqual(rows(`SELECT name, surname, username, password, email, hours, telephone_number FROM teachers WHERE id = ${id}`),
    [['Ada', 'Lovelace', 'ada.lovelace', salted('ada.lovelace'), 'ada.lovelace@staff.example', '12', '555']]);
  // The links are not the form's business.
  assert.deepEqual(rows('SELECT teacher_id, class_id FROM teacher_classes'), [[String(id), String(cls)]]);
});

test('deleting marks the teacher deleted with its type-7 issues and keeps its activities', async () => {
  const id = teacher('Ada', 'Byron');
  const other = teacher('Alan', 'Turing');
  rows(`INSERT INTO activities (name, teacher_id, hours, created_at, updated_at) VALUES ('a', ${id}, 3, NOW(), NOW())`);
  for (const [type, who] of [[7, id], [3, id], [7, other]]) {
    rows(`INSERT INTO issues (description, type, teacher_id, created_at, updated_at) VALUES ('i', ${type}, ${who}, NOW(), NOW())`);
  }

  const r = await send(s, `/teachers/${id}/delete`, { method: 'DELETE' });
  assert.equal(r.status, 200);
  assert.equal(r.headers.get('content-type'), 'application/json');
  assert.equal(await r.text(), '{"redirect_url":"/teachers"}\n');

  assert.deepEqual(rows(`SELECT id, deleted_at IS NOT NULL FROM teachers ORDER BY id`), [[String(id), '1'], [String(other), '0']]);
  assert.deepEqual(rows('SELECT type, teacher_id, deleted_at IS NOT NULL FROM issues ORDER BY id'),
    [['7', String(id), '1'], ['3', String(id), '0'], ['7', String(other), '0']]);
  assert.deepEqual(rows('SELECT teacher_id, deleted_at FROM activities'), [[String(id), 'NULL']]);
  const list = await pageData(await send(s, '/teachers'), 'teachers');
  assert.deepEqual(list.Teachers.map((t) => t.ID), [other]);

  // Deleted is gone: a second deletion, and the teacher's pages, find no record.
  for (const [target, method] of [[`/teachers/${id}/delete`, 'DELETE'], [`/teachers/${id}`, 'GET'], [`/teachers/${id}/update`, 'POST']]) {
    assert.equal(await failure(await send(s, target, { method })), 'record not found', target);
  }
});

test('the user-name check answers for any method; a deleted teacher no longer holds the name', async () => {
  teacher('Ada', 'Byron');
  teacher('Alan', 'Turing', 'NOW()');
  const cases = [
    ['ada.byron', true],
    ['alan.turing', false],
    ['nobody', false],
    ["ada.byron' OR '1'='1", false],
  ];
  for (const [name, exists] of cases) {
    for (const method of ['GET', 'POST', 'DELETE', 'PUT', 'OPTIONS']) {
      const r = await send(s, `/teachers/check_username/${encodeURIComponent(name)}`, { method });
      assert.equal(r.status, 200, `${method} ${name}`);
      assert.equal(r.headers.get('content-type'), 'application/json');
      assert.equal(await r.text(), `{"exists":${exists}}\n`, `${method} ${name}`);
    }
  }
});

test('routes are tried in table order', async () => {
  const id = teacher('Ada', 'Byron');
  // GET "/teachers/import" is a show request for the teacher "import".
  assert.equal(await failure(await send(s, '/teachers/import')), 'record not found');
  assert.equal(await failure(await send(s, '/teachers/abc')), 'record not found');
  // "/teachers/add" is the add page, not a teacher called "add".
  assert.equal((await pageData(await send(s, '/teachers/add'), 'teachers_add_update')).SubmitUrl, '/teachers/add');
  // Methods that no teacher route takes end at the static files.
  for (const [target, method] of [['/teachers/add', 'DELETE'], [`/teachers/${id}/delete`, 'PUT'], [`/teachers/${id}`, 'POST'], ['/teachers/', 'GET']]) {
    const r = await send(s, target, { method });
    assert.equal(r.status, 404, `${method} ${target}`);
    assert.equal(await r.text(), '404 page not found\n');
  }
  // Without a session every teacher route sends the browser to the login.
  for (const [target, method] of [[`/teachers/${id}`, 'GET'], [`/teachers/${id}/delete`, 'DELETE'], ['/teachers/check_username/ada.byron', 'POST']]) {
    const r = await get(s, target, { method });
    assert.equal(r.status, 307);
    assert.equal(r.headers.get('location'), '/login');
  }
});

test('the installed templates render every teachers page', async () => {
  const real = await startServer({ database: connection, cwd: repoRoot });
  try {
    const id = teacher('Ada', 'Byron');
    const cls = named('classes', '1A <b>');
    rows(`INSERT INTO teacher_classes (teacher_id, class_id) VALUES (${id}, ${cls}); UPDATE classes SET coordinator_id = ${id}`);
    for (const target of ['/teachers', `/teachers/${id}`, '/teachers/add', `/teachers/${id}/update`]) {
      const r = await send(real, target);
      const body = await r.text();
      assert.equal(r.status, 200, `${target}: ${body.slice(0, 300)}`);
      assert.match(body, /^<!DOCTYPE html>/);
      if (target !== '/teachers/add') assert.ok(body.includes('Byron'), target);
    }
    const show = await (await send(real, `/teachers/${id}`)).text();
    assert.match(show, /Coordinator of <a href="\/classes\/\d+">1A &lt;b&gt;<\/a>/);
  } finally {
    await real.stop();
  }
});

test('a delete leaves a notice for the next page shown, and its Undo brings the teacher and its issues back', async () => {
  const id = teacher('Ada', 'Byron');
  rows(`INSERT INTO issues (description, type, teacher_id, created_at, updated_at) VALUES ('goes with', 7, ${id}, NOW(), NOW())`);
  const deleted = await send(s, `/teachers/${id}/delete`, { method: 'DELETE' });
  assert.deepEqual(await deleted.json(), { redirect_url: '/teachers' });
  const notice = deleted.headers.get('set-cookie').split(';')[0];
  assert.match(notice, /^notice=./);
  assert.deepEqual(rows(`SELECT deleted_at IS NOT NULL FROM teachers WHERE id = ${id}; SELECT deleted_at IS NOT NULL FROM issues`), [['1'], ['1']]);

  // A page script's request (one following a redirect) leaves the notice for the page shown next;
  // fetch marks its requests so (Sec-Fetch-Mode: cors).
  const fetched = await send(s, '/teachers', { headers: { Cookie: `${cookie()}; ${notice}` } });
  assert.deepEqual((await pageData(fetched, 'teachers')).Notice, { Text: '', Undo: '' });
  assert.equal(fetched.headers.get('set-cookie'), null);
  const shown = await navigate('/teachers', `${cookie()}; ${notice}`);
  assert.equal(shown.headers.get('cache-control'), 'no-store');
  assert.match(shown.headers.get('set-cookie'), /^notice=; Path=\/; Max-Age=0/);
  assert.deepEqual((await pageData(shown, 'teachers')).Notice, { Text: 'Teacher Byron Ada deleted', Undo: `/undo/teachers/${id}` });

  const undone = await send(s, `/undo/teachers/${id}`, { method: 'POST' });
  assert.equal(undone.status, 303);
  assert.equal(undone.headers.get('location'), `/teachers/${id}`);
  assert.deepEqual(rows(`SELECT deleted_at IS NULL FROM teachers WHERE id = ${id}; SELECT deleted_at IS NULL FROM issues`), [['1'], ['1']]);
  assert.equal(await failure(await send(s, `/undo/teachers/${id}`, { method: 'POST' })), 'There is nothing to undo: the record is not deleted.');
});
