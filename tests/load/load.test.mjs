// Many clients at once over a mix of page reads, adds, updates, deletes and small imports. No
// request may fail to connect or be answered outside 2xx/3xx, and afterwards every write that
// was answered as done is in the database with the fields the server derives from it.
//
//   LOAD_SECONDS      how long the clients run (default 8; `make test-load` runs 60)
//   LOAD_CONNECTIONS  clients at once (default 64)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createDatabase, get, sql, startServer } from '../support/server.mjs';
import { cookie } from '../support/pages.mjs';
import { letters, salted } from '../support/credentials.mjs';

const seconds = Number(process.env.LOAD_SECONDS || 8);
const connections = Number(process.env.LOAD_CONNECTIONS || 64);
const database = 'load_writes';
const domain = 'load.example';
let s;
before(async () => {
  s = await startServer({ database: createDatabase(database), env: { SOLVIA_DOMAIN: domain } });
  sql(`INSERT INTO classes (name, created_at, updated_at) SELECT CONCAT('C', seq), NOW(), NOW() FROM seq_1_to_20;
       INSERT INTO subjects (name, created_at, updated_at) SELECT CONCAT('S', seq), NOW(), NOW() FROM seq_1_to_10;
       INSERT INTO teachers (name, surname, username, created_at, updated_at)
         SELECT CONCAT('Base', seq), 'Teacher', CONCAT('base', seq, '.teacher'), NOW(), NOW() FROM seq_1_to_100;
       INSERT INTO teacher_classes SELECT t.id, 1 + t.id % 20 FROM teachers t;
       INSERT INTO teacher_subjects (teacher_id, subject_id) SELECT t.id, 1 + t.id % 10 FROM teachers t`, database);
});
after(async () => { await s.stop(); });

const reads = ['/', '/teachers', '/classes', '/subjects', '/activities', '/teachers/1', '/classes/1', '/subjects/1'];

// One client: its own teachers, so what it expects of them depends on nobody else.
async function client(worker, deadline, expected, failures) {
  const session = cookie();
  const mine = [];
  const call = async (target, init = {}) => {
    try {
      const r = await get(s, target, { ...init, headers: { Cookie: session, ...(init.headers || {}) } });
      await r.arrayBuffer();
      if (r.status < 200 || r.status >= 400) failures.push(`${init.method || 'GET'} ${target}: ${r.status}`);
      return r;
    } catch (e) {
      failures.push(`${init.method || 'GET'} ${target}: ${e.cause?.code || e.message}`);
      return null;
    }
  };
  const form = (target, fields) => call(target, {
    method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields).toString(),
  });
  for (let n = 0; Date.now() < deadline; n++) {
    const name = `w${letters(worker)}`;
    const pick = n % 10;
    if (pick < 5) {
      await call(reads[(worker + n) % reads.length]);
    } else if (pick < 7 || mine.length === 0) {
      const surname = `a${letters(n)}`;
      const r = await form('/teachers/add', { Name: name, Surname: surname, Hours: '18' });
      if (r?.status === 303) {
        const id = Number(/^\/teachers\/(\d+)$/.exec(r.headers.get('location'))[1]);
        const t = { id, name, surname, deleted: false };
        expected.set(id, t);
        mine.push(t);
      }
    } else if (pick === 7) {
      const t = mine[n % mine.length];
      const surname = `u${letters(n)}`;
      const r = await form(`/teachers/${t.id}/update`, { Surname: surname });
      if (r?.status === 303) t.surname = surname;
    } else if (pick === 8) {
      const t = mine.pop();
      const r = await call(`/teachers/${t.id}/delete`, { method: 'DELETE' });
      if (r?.status === 200) t.deleted = true;
    } else {
      const surnames = [0, 1, 2].map((k) => `i${letters(n)}${letters(k)}`);
      const upload = new FormData();
      upload.append('teachers_import', new Blob([`NOME,COGNOME\n${surnames.map((x) => `${name},${x}`).join('\n')}\n`], { type: 'text/csv' }), 'load.csv');
      const r = await call('/teachers/import', { method: 'POST', body: upload });
      if (r?.status === 303) for (const surname of surnames) expected.set(`${name} ${surname}`, { name, surname, imported: true });
    }
  }
}

test(`${connections} clients for ${seconds} s of reads and writes: every answer 2xx/3xx, every write stored whole`, { timeout: (seconds + 120) * 1000 }, async (t) => {
  const expected = new Map();
  const failures = [];
  const deadline = Date.now() + seconds * 1000;
  await Promise.all(Array.from({ length: connections }, (_, w) => client(w, deadline, expected, failures)));
  assert.deepEqual(failures.slice(0, 20), []);

  // Read in slices: a minute of writes is more text than one client call may hand back.
  const stored = new Map();
  for (let last = 0; ;) {
    const slice = sql(`SELECT id, name, surname, username, password, email, deleted_at IS NOT NULL FROM teachers
                       WHERE id > ${last} ORDER BY id LIMIT 2000`, database);
    if (slice.length === 0) break;
    for (const r of slice) stored.set(Number(r[0]), r);
    last = Number(slice[slice.length - 1][0]);
  }
  const byName = new Map([...stored.values()].map((r) => [`${r[1]} ${r[2]}`, r]));
  let writes = 0;
  for (const t of expected.values()) {
    const row = t.imported ? byName.get(`${t.name} ${t.surname}`) : stored.get(t.id);
    assert.ok(row, `${t.name} ${t.surname} is missing`);
    const username = `${t.name}.${t.surname}`;
    assert.deepEqual(row.slice(1), [t.name, t.surname, username, salted(username), `${username}@${domain}`, t.deleted ? '1' : '0']);
    writes++;
  }
  t.diagnostic(`${writes} writes answered as done, all stored`);
  assert.ok(writes > connections, `only ${writes} writes were answered as done`);
});
