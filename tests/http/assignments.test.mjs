import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createDatabase, rawRequest, sql, startServer } from '../support/server.mjs';
import { cookie, failure, send } from '../support/pages.mjs';

const database = 'http_assignments';
// Central European time, spelled out so that no zone database is needed: the server shows the
// stored UTC times in this zone (the connection's "loc=Local").
const zone = 'CET-1CEST,M3.5.0,M10.5.0/3';
let s;
let connection;
before(async () => {
  connection = createDatabase(database);
  s = await startServer({ database: connection, env: { TZ: zone } });
});
after(async () => { await s.stop(); });
beforeEach(() => {
  rows('TRUNCATE teachers; TRUNCATE classes; TRUNCATE subjects; TRUNCATE teacher_classes; TRUNCATE teacher_subjects');
});

const rows = (query) => sql(`SET time_zone = '+00:00'; ${query}`, database);
const insertId = (query) => Number(rows(`${query}; SELECT LAST_INSERT_ID()`)[0][0]);
// Created in winter, updated in summer: the two offsets of the zone.
const created = '2024-01-15 12:00:00';
const updated = '2024-07-15 12:00:00';
const local = { created: '2024-01-15T13:00:00+01:00', updated: '2024-07-15T14:00:00+02:00' };
const teacher = () => insertId("INSERT INTO teachers (name, surname, username, hours, curr_hours, created_at, updated_at) "
  + "VALUES ('Ada', 'Byron', 'custom', 18, 99, NOW(), NOW())");
const record = (table, name, deleted = 'NULL') => insertId(`INSERT INTO ${table} (name, created_at, updated_at, deleted_at) `
  + `VALUES ('${name.replace(/'/g, "''")}', '${created}', '${updated}', ${deleted})`);

const zeroTime = '0001-01-01T00:00:00Z';
const zeroTeacher = `{"ID":0,"CreatedAt":"${zeroTime}","UpdatedAt":"${zeroTime}","DeletedAt":null,"Name":"","Surname":"",`
  + '"Username":"","Password":"","Email":"","TelephoneNumber":"","Classes":null,"Subjects":null,"Activities":null,'
  + '"Departments":null,"Issues":null,"Hours":0,"CurrHours":0,"TheBossId":0}';
// A name as the reply writes it: a JSON string with <, > and & escaped.
const text = (name) => JSON.stringify(name).replace(/</g, '\\u003c').replace(/>/g, '\\u003e').replace(/&/g, '\\u0026');

const kinds = [
  {
    name: 'classes', table: 'classes', join: 'teacher_classes', column: 'class_id',
    element: (id, name, times = local, coordinator = 0) => `{"ID":${id},"CreatedAt":"${times.created}","UpdatedAt":"${times.updated}",`
      + `"DeletedAt":null,"Name":${text(name)},"CoordinatorID":${coordinator},"MinuterID":0,"Coordinator":${zeroTeacher},`
      + `"Minuter":${zeroTeacher},"Teachers":null,"Students":null}`,
  },
  {
    name: 'subjects', table: 'subjects', join: 'teacher_subjects', column: 'subject_id',
    element: (id, name, times = local) => `{"ID":${id},"CreatedAt":"${times.created}","UpdatedAt":"${times.updated}",`
      + `"DeletedAt":null,"Name":${text(name)},"DepartmentId":0,"TeacherID":0,"Teachers":null}`,
  },
];

const reply = (kind, t, elements) => `{"elements":${elements.length ? `[${elements.map(([id, name]) => kind.element(id, name)).join(',')}]` : 'null'},`
  + `"name1":"teachers","name2":"${kind.name}","id1":${t},"id2":${elements.length ? `[${elements.map(([id]) => id).join(',')}]` : 'null'}}\n`;

const link = (server, t, kind, body, method = 'POST') => send(server, `/teachers/${t}/${kind.name}/add`,
  { method, body, headers: body === undefined ? {} : { 'Content-Type': 'application/json' } });
const links = (kind) => rows(`SELECT teacher_id, ${kind.column} FROM ${kind.join} ORDER BY 1, 2`).map((r) => r.map(Number));

for (const kind of kinds) {
  test(`linking ${kind.name} answers what it linked, in request order, byte for byte`, async () => {
    const t = teacher();
    const a = record(kind.table, '1A <&> "x"');
    const b = record(kind.table, 'Latin');
    const c = record(kind.table, 'Art');
    const cases = [
      // Request order, not ID order; leading zeros and blanks spell the same ID.
      [{ ids: [String(b), ` 00${a}`] }, [[b, 'Latin'], [a, '1A <&> "x"']]],
      // Already linked: nothing to add.
      [{ ids: [String(a)] }, []],
      // Twice in one request: the second finds the link the first made.
      [{ ids: [String(c), String(c)] }, [[c, 'Art']]],
      [{ ids: [] }, []],
      [{}, []],
      [{ ids: null, other: 1 }, []],
    ];
    for (const [body, elements] of cases) {
      const r = await link(s, t, kind, JSON.stringify(body));
      assert.equal(r.status, 200);
      assert.equal(r.headers.get('content-type'), 'application/json');
      assert.equal(await r.text(), reply(kind, t, elements), JSON.stringify(body));
    }
    assert.deepEqual(links(kind), [[t, a], [t, b], [t, c]]);
    // Linking saves nothing: the teacher's own user name and hours stay as stored.
    assert.deepEqual(rows(`SELECT username, hours, curr_hours FROM teachers WHERE id = ${t}`), [['custom', '18', '99']]);
  });
}

test('the member "ids" is found whatever its letter case, and a GET with a body is a link request too', async () => {
  const t = teacher();
  const [kind] = kinds;
  const a = record('classes', '1A');
  const b = record('classes', '1B');
  assert.equal(await (await link(s, t, kind, `{"IDS":["${a}"],"x":[1]} trailing`)).text(), reply(kind, t, [[a, '1A']]));
  // fetch sends no body with a GET; the raw request does.
  const body = `{"Ids":["${b}"]}`;
  const raw = await rawRequest(s.port, `GET /teachers/${t}/classes/add HTTP/1.1\r\nHost: x\r\nCookie: ${cookie()}\r\n`
    + `Content-Type: application/json\r\nContent-Length: ${body.length}\r\nConnection: close\r\n\r\n${body}`);
  assert.match(raw, /^HTTP\/1\.1 200 /);
  assert.ok(raw.endsWith(`\r\n\r\n${reply(kind, t, [[b, '1B']])}`), raw);
  assert.deepEqual(links(kind), [[t, a], [t, b]]);
});

test('a body that is no link request fails and links nothing; links before a failing element stay', async () => {
  const t = teacher();
  const [kind, subjects] = kinds;
  const a = record('classes', '1A');
  const gone = record('classes', '1Z', 'NOW()');
  for (const body of ['', '   ', '{"ids":["1"', 'not json', '[]', '"7"', `{"ids":[${a}]}`, `{"ids":"${a}"}`, `{"ids":["${a}",null]}`]) {
    const message = await failure(await link(s, t, kind, body));
    assert.notEqual(message, '', body);
  }
  await failure(await link(s, t, kind, undefined, 'GET'));
  assert.deepEqual(links(kind), []);

  for (const missing of [String(gone), '999', 'abc', '']) {
    assert.equal(await failure(await link(s, t, kind, JSON.stringify({ ids: [String(a), missing] }))), 'record not found', missing);
  }
  assert.deepEqual(links(kind), [[t, a]]);
  assert.equal(await failure(await link(s, 999, subjects, '{"ids":[]}')), 'record not found');
});

test('removing a class clears the teacher as its coordinator and minute-taker, link row or not', async () => {
  const [kind, subjects] = kinds;
  const t = teacher();
  const other = teacher();
  const both = record('classes', '1A');
  const unlinked = record('classes', '1B');
  const foreign = record('classes', '1C');
  rows(`INSERT INTO teacher_classes (teacher_id, class_id) VALUES (${t}, ${both}), (${other}, ${both}), (${t}, ${foreign});`
    + `UPDATE classes SET coordinator_id = ${t}, minuter_id = ${t} WHERE id = ${both};`
    + `UPDATE classes SET coordinator_id = ${t}, minuter_id = ${other} WHERE id = ${unlinked};`
    + `UPDATE classes SET coordinator_id = ${other}, minuter_id = ${other} WHERE id = ${foreign}`);

  for (const c of [both, unlinked]) {
    const r = await send(s, `/teachers/${t}/classes/${c}/delete`, { method: 'DELETE' });
    assert.equal(r.status, 200);
    assert.equal(await r.text(), '');
  }
  assert.deepEqual(links(kind), [[t, foreign], [other, both]]);
  assert.deepEqual(rows('SELECT id, coordinator_id, minuter_id FROM classes ORDER BY id').map((r) => r.map(Number)),
    [[both, 0, 0], [unlinked, 0, other], [foreign, other, other]]);

  const x = record('subjects', 'Maths');
  rows(`INSERT INTO teacher_subjects (teacher_id, subject_id) VALUES (${t}, ${x}), (${other}, ${x})`);
  const r = await send(s, `/teachers/${t}/subjects/${x}/delete`, { method: 'DELETE' });
  assert.equal(r.status, 200);
  assert.equal(await r.text(), '');
  assert.deepEqual(links(subjects), [[other, x]]);

  for (const target of [`/teachers/999/classes/${foreign}/delete`, `/teachers/${t}/classes/999/delete`, `/teachers/${t}/subjects/abc/delete`]) {
    assert.equal(await failure(await send(s, target, { method: 'DELETE' })), 'record not found', target);
  }
  assert.deepEqual(links(kind), [[t, foreign], [other, both]]);
});

test('with the connection in UTC the times of the reply are in UTC', async () => {
  const utc = await startServer({ database: connection, env: { TZ: zone, SOLVIA_DB_CONNECTION_OPTS: 'charset=utf8&parseTime=True&loc=UTC' } });
  try {
    const t = teacher();
    const a = record('subjects', 'Maths');
    const body = await (await link(utc, t, kinds[1], `{"ids":["${a}"]}`)).text();
    const element = kinds[1].element(a, 'Maths', { created: '2024-01-15T12:00:00Z', updated: '2024-07-15T12:00:00Z' });
    assert.equal(body, `{"elements":[${element}],"name1":"teachers","name2":"subjects","id1":${t},"id2":[${a}]}\n`);
  } finally {
    await utc.stop();
  }
});
