// Saves that run at once on one teacher, and a save whose database connection is killed half-way:
// each is stored whole or not at all, and what the teacher's hours derive from stays their sum.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createDatabase, get, sql, startServer } from '../support/server.mjs';
import { cookie } from '../support/pages.mjs';

const database = 'http_transactions';
let s;
before(async () => {
  s = await startServer({ database: createDatabase(database), env: { SOLVIA_LOG_LEVEL: '0' } });
});
after(async () => { await s?.stop(); });
beforeEach(() => {
  sql(['teachers', 'classes', 'subjects', 'activities', 'teacher_classes', 'teacher_subjects']
    .map((t) => `TRUNCATE ${t}`).join('; '), database);
  sql(`INSERT INTO teachers (name, surname, curr_hours, created_at, updated_at) VALUES ('T', 'One', 0, NOW(), NOW());
       INSERT INTO classes (name, created_at, updated_at) VALUES ('1A', NOW(), NOW());
       INSERT INTO subjects (name, created_at, updated_at) VALUES ('Maths', NOW(), NOW())`, database);
});

const rows = (query) => sql(query, database);
const post = (target, form) => get(s, target, {
  method: 'POST', body: new URLSearchParams(form).toString(),
  headers: { Cookie: cookie(), 'Content-Type': 'application/x-www-form-urlencoded' },
});
const form = (hours) => ({ teacher_id: '1', class_id: '1', subject_id: '1', Hours: String(hours), _duplicate: 'add' });
const hoursAndSum = () => rows(`SELECT curr_hours, (SELECT COALESCE(SUM(hours), 0) FROM activities
  WHERE teacher_id = 1 AND deleted_at IS NULL) FROM teachers WHERE id = 1`)[0].map(Number);

test('16 clients saving activities of one teacher at once leave its hours the sum of its activities', { timeout: 120000 }, async () => {
  const clients = 16;
  rows(`INSERT INTO activities (name, teacher_id, class_id, subject_id, hours, created_at, updated_at) VALUES
    ${Array.from({ length: clients }, () => "('a', 1, 1, 1, 1, NOW(), NOW())").join(', ')}`);
  const statuses = [];
  await Promise.all(Array.from({ length: clients }, async (_, c) => {
    for (let round = 0; round < 12; round++) {
      const hours = 1 + ((c * 7 + round * 3) % 9);
      const sent = round % 4 === 3 ? post('/activities/add', form(hours)) : post(`/activities/${c + 1}/update`, form(hours));
      const reply = await sent;
      statuses.push(reply.status === 303 ? 303 : `${reply.status} ${(await reply.text()).split('\n')[0]}`);
    }
  }));
  assert.deepEqual(statuses.filter((x) => x !== 303), []);
  const [stored, sum] = hoursAndSum();
  assert.equal(stored, sum);
  assert.equal(Number(rows('SELECT COUNT(*) FROM activities')[0][0]), clients + clients * 3);
});

// A session of its own that holds the teacher's row locked until it is told to let go.
async function lockTeacher() {
  const { SOLVIA_TEST_DB_CONNECTION: text } = process.env;
  const [, user, host, port] = /^mysql:\/\/([^@]+)@([^:/]+):(\d+)\//.exec(text);
  const holder = spawn('mariadb', ['--no-defaults', '-h', host, '-P', port, '-u', user, '-N', '-B', '-n', database]);
  let out = '';
  holder.stdout.on('data', (d) => { out += d; });
  holder.stdin.write('START TRANSACTION; SELECT id FROM teachers WHERE id = 1 FOR UPDATE; SELECT CONCAT(\'locked \', CONNECTION_ID());\n');
  while (!/locked \d+/.test(out)) await new Promise((r) => setTimeout(r, 10));
  return {
    id: /locked (\d+)/.exec(out)[1],
    release() { holder.stdin.end('ROLLBACK;\n'); return new Promise((r) => holder.on('exit', r)); },
  };
}

// The server's connection that waits for the holder's lock (in a prepared statement, where the
// holder and this test send text), by its thread.
async function waitingThread(holder, answered) {
  for (let i = 0; i < 300 && !answered(); i++) {
    const found = rows(`SELECT id FROM information_schema.PROCESSLIST WHERE db = '${database}'
      AND command = 'Execute' AND time >= 1 AND id <> ${holder.id}`);
    if (found.length) return found[0][0];
    await new Promise((r) => setTimeout(r, 50));
  }
  const r = answered();
  throw new Error(`no transaction of the server waited for the lock: ${r && `${r.status} ${await r.text()}`}`);
}

test('an add whose connection is killed in the middle of its transaction stores nothing and is no 303', async () => {
  const holder = await lockTeacher();
  try {
    let answered;
    const reply = post('/activities/add', form(4)).then((r) => { answered = r; return r; });
    rows(`KILL ${await waitingThread(holder, () => answered)}`);
    const r = await reply;
    assert.notEqual(r.status, 303);
    assert.ok(r.status >= 500, `${r.status}`);
  } finally {
    await holder.release();
  }
  assert.deepEqual(rows('SELECT COUNT(*) FROM activities'), [['0']]);
  assert.deepEqual(rows('SELECT COUNT(*) FROM teacher_classes'), [['0']]);
  assert.deepEqual(hoursAndSum(), [0, 0]);
  // The server goes on with a connection of its own.
  const next = await post('/activities/add', form(2));
  assert.equal(next.status, 303);
  assert.deepEqual(hoursAndSum(), [2, 2]);
});
