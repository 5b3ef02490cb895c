import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createDatabase, get, rawRequest, sql, startServer } from '../support/server.mjs';
import { cookie, send } from '../support/pages.mjs';

const database = 'http_shield';
let s;
before(async () => { s = await startServer({ database: createDatabase(database) }); });
after(async () => { await s.stop(); });

const rows = (query) => sql(query, database);
const page = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
  + "connect-src 'self'; font-src 'self'; manifest-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

test('every kind of reply carries the content policy, nosniff and a same-origin referrer', async () => {
  const cases = [
    ['page', () => send(s, '/subjects'), 200],
    ['login page, no token', () => get(s, '/login'), 200],
    ['redirect to the login', () => get(s, '/subjects'), 307],
    ['refused on the head, before the body', () => get(s, '/subjects/add', { method: 'POST', body: 'Name=x' }), 307],
    ['static file', () => get(s, '/app.js'), 200],
    ['JSON', () => send(s, '/timetable/status'), 200],
    ['failure reply', () => send(s, '/subjects/999'), 500],
    ['not found', () => get(s, '/no-such-file.txt'), 404],
    ['refused from another origin', () => send(s, '/subjects/add', { method: 'POST', headers: { 'Sec-Fetch-Site': 'cross-site' } }), 403],
  ];
  for (const [what, request, status] of cases) {
    const r = await request();
    assert.equal(r.status, status, what);
    assert.equal(r.headers.get('content-security-policy'), page, what);
    assert.equal(r.headers.get('x-content-type-options'), 'nosniff', what);
    assert.equal(r.headers.get('referrer-policy'), 'same-origin', what);
  }
});

test('changes sent by a page of another origin are refused with 403 and store nothing', async () => {
  const form = { 'Content-Type': 'application/x-www-form-urlencoded' };
  const add = (name, headers) => send(s, '/subjects/add', { method: 'POST', headers: { ...form, ...headers }, body: `Name=${name}` });
  const host = `127.0.0.1:${s.port}`;
  const cases = [
    // [headers, stored]
    [{ 'Sec-Fetch-Site': 'cross-site' }, false],
    // Another port of the same host is the same site, yet another origin.
    [{ 'Sec-Fetch-Site': 'same-site', Origin: `http://127.0.0.1:${s.port + 1}` }, false],
    [{ 'Sec-Fetch-Site': 'same-origin', Origin: `http://${host}` }, true],
    [{ Origin: 'http://evil.example' }, false],
    [{ Origin: `http://127.0.0.1:${s.port + 1}` }, false],
    [{ Origin: 'null' }, false],
    [{ Origin: `http://${host}` }, true],
    // Not from a browser's page: nothing to judge.
    [{}, true],
  ];
  for (const [n, [headers, stored]] of cases.entries()) {
    const r = await add(`S${n}`, headers);
    assert.equal(r.status, stored ? 303 : 403, JSON.stringify(headers));
    assert.deepEqual(rows(`SELECT COUNT(*) FROM subjects WHERE name = 'S${n}'`), [[stored ? '1' : '0']], JSON.stringify(headers));
  }
  const [[id]] = rows("SELECT id FROM subjects WHERE name = 'S2'");
  const del = await send(s, `/subjects/${id}/delete`, { method: 'DELETE', headers: { 'Sec-Fetch-Site': 'same-site' } });
  assert.equal(del.status, 403);
  assert.deepEqual(rows(`SELECT deleted_at IS NULL FROM subjects WHERE id = ${id}`), [['1']]);
  // An upload is refused on its head: the reply comes although no byte of the body was sent.
  const upload = await rawRequest(s.port, `POST /teachers/import HTTP/1.1\r\nHost: ${host}\r\nCookie: ${cookie()}\r\n`
    + 'Origin: http://evil.example\r\nContent-Type: multipart/form-data; boundary=x\r\nContent-Length: 100000000\r\n\r\n');
  assert.match(upload, /^HTTP\/1\.1 403 /);
  // Reading is not a change: links from other sites still open pages.
  assert.equal((await send(s, '/subjects', { headers: { 'Sec-Fetch-Site': 'cross-site' } })).status, 200);
});

test('a link request must be sent as JSON: a form\'s text/plain body links nothing', async () => {
  rows("INSERT INTO teachers (id, created_at, updated_at, name, surname, username, hours, curr_hours) VALUES (1, NOW(), NOW(), 'Ada', 'B', 'ab', 0, 0)");
  rows("INSERT INTO subjects (id, created_at, updated_at, name) VALUES (900, NOW(), NOW(), 'Art')");
  const link = (type) => send(s, '/teachers/1/subjects/add', { method: 'POST', headers: { 'Content-Type': type }, body: '{"ids":["900"]}' });
  for (const type of ['text/plain', 'application/x-www-form-urlencoded', 'multipart/form-data; boundary=x', 'application/jsonx']) {
    const r = await link(type);
    assert.equal(r.status, 415, type);
  }
  assert.deepEqual(rows('SELECT COUNT(*) FROM teacher_subjects'), [['0']]);
  assert.equal((await link('application/json; charset=utf-8')).status, 200);
  assert.deepEqual(rows('SELECT COUNT(*) FROM teacher_subjects'), [['1']]);
});
