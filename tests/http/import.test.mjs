import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { createDatabase, get, sql, startServer } from '../support/server.mjs';
import { makeCookie, validToken } from '../support/tokens.mjs';
import { assertFailure as assertFailureOf } from '../support/replies.mjs';

const database = 'http_import';
let s;
before(async () => {
  s = await startServer({ database: createDatabase(database), env: { SOLVIA_DOMAIN: 'import.example' } });
});
after(async () => { await s.stop(); });
beforeEach(() => { sql('TRUNCATE teachers; TRUNCATE classes; TRUNCATE subjects', database); });

const cookie = () => makeCookie({ token: validToken() });

// Posts `text` as the file of form field `field`, the way a browser form does.
function upload(target, field, text, { session = cookie(), extra = {} } = {}) {
  const form = new FormData();
  for (const [k, v] of Object.entries(extra)) form.append(k, v);
  form.append(field, new Blob([text], { type: 'text/csv' }), 'upload.csv');
  return get(s, target, { method: 'POST', headers: { Cookie: session }, body: form });
}

const rows = (query) => sql(query, database);
const count = (table) => Number(rows(`SELECT COUNT(*) FROM ${table}`)[0][0]);

const salted = (username) => {
  const digest = crypto.createHash('sha1').update(`${username}mavu`).digest();
  return Buffer.concat([digest, Buffer.from('mavu')]).toString('base64');
};

const assertFailure = (reply, message, logFrom) => assertFailureOf(s, reply, message, logFrom);

test('a teachers file creates each teacher with derived credentials and answers 303 to /teachers', async () => {
  for (const text of ['NOME,COGNOME\nMary Ann,D\'Arcy\nAlan,Turing\n', 'COGNOME,NOME,CODICE\r\nD\'Arcy,Mary Ann,x1\r\nTuring,Alan,x2']) {
    const r = await upload('/teachers/import', 'teachers_import', text);
    assert.equal(r.status, 303);
    assert.equal(r.headers.get('location'), '/teachers');
    assert.equal(await r.text(), '');
  }
  const stored = rows('SELECT name, surname, username, password, email FROM teachers ORDER BY id');
  const expected = [['Mary Ann', "D'Arcy", 'maryann.darcy'], ['Alan', 'Turing', 'alan.turing']];
  // Importing a second time doubles the teachers, with equal user names.
  assert.deepEqual(stored, [...expected, ...expected].map(([n, sn, u]) => [n, sn, u, salted(u), `${u}@import.example`]));
});

test('files headed with the keys themselves, and other form fields, import the same way', async () => {
  const cases = [
    ['/teachers/import', 'teachers_import', 'name,surname\nAda,Byron\n', '/teachers', 'SELECT CONCAT_WS(\' \', name, surname) FROM teachers', ['Ada Byron']],
    ['/classes/import', 'classes_import', 'NOME,ANNO\n1A,1\n"2B, serale",2\n', '/classes', 'SELECT name FROM classes ORDER BY id', ['1A', '2B, serale']],
    ['/classes/import', 'classes_import', 'name\n3C\n', '/classes', 'SELECT name FROM classes ORDER BY id', ['1A', '2B, serale', '3C']],
    ['/subjects/import', 'subjects_import', 'NOME\nMatematica\n Storia \n', '/subjects', 'SELECT CONCAT(\'[\', name, \']\') FROM subjects ORDER BY id', ['[Matematica]', '[ Storia ]']],
  ];
  for (const [target, field, text, location, query, names] of cases) {
    const r = await upload(target, field, text, { extra: { note: 'ignored', classes_import: 'not a file' } });
    assert.equal(r.status, 303, text);
    assert.equal(r.headers.get('location'), location);
    assert.deepEqual(rows(query).map((row) => row[0]), names, text);
  }
});

test('a header row alone imports nothing and still answers 303', async () => {
  for (const [target, field, text] of [['/teachers/import', 'teachers_import', 'NOME,COGNOME\n'], ['/classes/import', 'classes_import', 'NOME'], ['/subjects/import', 'subjects_import', 'NOME\r\n\r\n']]) {
    const r = await upload(target, field, text);
    assert.equal(r.status, 303, target);
  }
  assert.deepEqual([count('teachers'), count('classes'), count('subjects')], [0, 0, 0]);
});

test('refused files answer the failure reply with the message and import nothing', async () => {
  const cases = [
    ['/classes/import', 'classes_import', 'Nome\n1A\n1B\n', 'Error in creating class: field name is empty'],
    ['/classes/import', 'classes_import', '\uFEFFNOME\n1A\n', 'Error in creating class: field name is empty'],
    ['/classes/import', 'classes_import', ' NOME\n1A\n', 'Error in creating class: field name is empty'],
    ['/subjects/import', 'subjects_import', 'MATERIA\nStoria\n', 'Error in updating subject: field name is empty'],
    ['/teachers/import', 'teachers_import', 'NOME\nAda\n', 'Error in creating teacher: field surname is empty'],
    ['/teachers/import', 'teachers_import', 'COGNOME\nByron\n', 'Error in creating teacher: field name is empty'],
    ['/teachers/import', 'teachers_import', 'NOME,COGNOME\nAda,Byron\nAlan,Tu"ring\n', 'line 3, column 7: bare " in non-quoted-field'],
    ['/teachers/import', 'teachers_import', 'NOME,COGNOME\nAda,"Byron"x\n', 'line 2, column 10: extraneous " in field'],
    ['/teachers/import', 'teachers_import', 'NOME,COGNOME\nAda,Byron\nAlan\n', 'line 3, column 0: wrong number of fields in line'],
    ['/teachers/import', 'teachers_import', '', 'empty CSV file: no header row'],
    ['/classes/import', 'classes_import', '\n\n', 'empty CSV file: no header row'],
  ];
  for (const [target, field, text, message] of cases) {
    const from = s.stderr.length;
    const r = await upload(target, field, text);
    assert.equal(r.headers.get('x-import-created'), '0', text);
    await assertFailure(r, message, from);
  }
  assert.deepEqual([count('teachers'), count('classes'), count('subjects')], [0, 0, 0]);
});

test('a refused row keeps the rows before it and does not try the rows after it', async () => {
  const from = s.stderr.length;
  const r = await upload('/classes/import', 'classes_import', `NOME\n1A\n1B\n${'x'.repeat(300)}\n1C\n`);
  // The database refuses a name longer than its column; that is a failure, never a success.
  await assertFailure(r, /^PANIC: .*too long/i, from);
  assert.equal(r.headers.get('x-import-created'), '2', 'the records stored before the refused one');
  assert.deepEqual(rows('SELECT name FROM classes ORDER BY id').map((row) => row[0]), ['1A', '1B']);
});

test('an upload without the expected file, or a body that is no multipart form, fails and imports nothing', async () => {
  const teachers = 'NOME,COGNOME\nAda,Byron\n';
  const replies = [
    await upload('/teachers/import', 'classes_import', teachers),
    await upload('/classes/import', 'classes', 'NOME\n1A\n'),
    await get(s, '/teachers/import', {
      method: 'POST',
      headers: { Cookie: cookie(), 'Content-Type': 'application/x-www-form-urlencoded' },
      body: `teachers_import=${encodeURIComponent(teachers)}`,
    }),
    await get(s, '/subjects/import', { method: 'POST', headers: { Cookie: cookie() } }),
  ];
  for (const r of replies) {
    assert.equal(r.status, 500);
    assert.equal(r.headers.get('x-import-created'), null);
    assert.equal(r.headers.get('content-type'), 'text/plain; charset=utf-8');
    assert.match(await r.text(), /^PANIC: .+\n\n== STACKTRACE ==\n/);
  }
  assert.deepEqual([count('teachers'), count('classes'), count('subjects')], [0, 0, 0]);
});

test('without a token the upload is sent to /login and nothing is imported', async () => {
  for (const [target, field, text] of [['/teachers/import', 'teachers_import', 'NOME,COGNOME\nAda,Byron\n'], ['/classes/import', 'classes_import', 'NOME\n1A\n'], ['/subjects/import', 'subjects_import', 'NOME\nStoria\n']]) {
    const r = await upload(target, field, text, { session: '' });
    assert.equal(r.status, 307, target);
    assert.equal(r.headers.get('location'), '/login');
  }
  assert.deepEqual([count('teachers'), count('classes'), count('subjects')], [0, 0, 0]);
});

test('the stored names of each kind are listed for the import page, without the deleted ones', async () => {
  sql(`INSERT INTO classes (name, created_at, updated_at) VALUES ('1A', NOW(), NOW()), ('2B', NOW(), NOW());
       INSERT INTO subjects (name, created_at, updated_at, deleted_at) VALUES ('Storia', NOW(), NOW(), NULL), ('Latino', NOW(), NOW(), NOW())`, database);
  await upload('/teachers/import', 'teachers_import', 'NOME,COGNOME\nMary Ann,D\'Arcy\n<b>,&\n');
  const cases = [
    ['classes', 'names', ['1A', '2B']],
    ['subjects', 'names', ['Storia']],
    ['teachers', 'usernames', ['<b>.&', 'maryann.darcy']],
  ];
  for (const [kind, key, names] of cases) {
    const r = await get(s, `/import/existing/${kind}`, { headers: { Cookie: cookie() } });
    assert.equal(r.status, 200, kind);
    assert.equal(r.headers.get('content-type'), 'application/json');
    const reply = await r.json();
    assert.deepEqual(Object.keys(reply), [key], kind);
    assert.deepEqual(reply[key].sort(), names, kind);
  }
  const unknown = await get(s, '/import/existing/activities', { headers: { Cookie: cookie() } });
  assert.deepEqual([unknown.status, await unknown.text()], [404, '404 page not found\n']);
  const anonymous = await get(s, '/import/existing/teachers');
  assert.equal(anonymous.status, 307);
});
