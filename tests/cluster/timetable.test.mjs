// The timetable on the local cluster: generated through one replica and shown by the other, one
// generation at a time across the replicas, and kept by a backup of the cluster's database.
// Starts its own cluster, with a small school FET places in a moment.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { Cluster, root, sleep } from './support.mjs';

const cluster = new Cluster();
let cookie;

// Ten classes of six activities (24–30 h a week), twenty teachers of three activities each.
const school = `
INSERT INTO subjects (id, created_at, updated_at, name, department_id, teacher_id)
SELECT seq, NOW(), NOW(), CONCAT('Materia ', seq), 0, 0 FROM seq_1_to_6;
INSERT INTO classes (id, created_at, updated_at, name, coordinator_id, minuter_id)
SELECT seq, NOW(), NOW(), CONCAT('Classe ', seq), 0, 0 FROM seq_1_to_10;
INSERT INTO teachers (id, created_at, updated_at, name, surname, username, password, email,
                      telephone_number, hours, curr_hours, the_boss_id)
SELECT seq, NOW(), NOW(), CONCAT('Nome', seq), CONCAT('Cognome', seq), CONCAT('nome', seq, '.cognome', seq),
       '', CONCAT('nome', seq, '@school.example'), '', 18, 0, 0 FROM seq_1_to_20;
INSERT INTO activities (id, created_at, updated_at, name, class_id, teacher_id, subject_id, hours)
SELECT seq, NOW(), NOW(), CONCAT('Classe ', 1 + (seq - 1) DIV 6, ' Materia ', 1 + (seq - 1) % 6),
       1 + (seq - 1) DIV 6, 1 + (seq - 1) % 20, 1 + (seq - 1) % 6, 4 + seq % 2
FROM seq_1_to_60;`;

before(async () => {
  await cluster.start();
  await cluster.sql(1, school);
  cookie = await cluster.login();
});
after(async () => { await cluster.stop(); });

const ask = (r, target, init = {}) => fetch(cluster.replica(r, target), {
  redirect: 'manual', ...init, headers: { Cookie: cookie, Accept: 'application/json', ...init.headers },
});
const generate = async (r) => (await ask(r, '/timetable/generate', { method: 'POST' })).json();

async function finished(r) {
  for (let i = 0; i < 600; i++) {
    const status = await (await ask(r, '/timetable/status')).json();
    if (status.state !== 'running') return status;
    await sleep(100);
  }
  throw new Error('the generation did not end within a minute');
}

// The grid of class 1 as replica r shows it: its status and whether a lesson of the class is in it.
async function classGrid(r) {
  const page = await ask(r, '/timetable/classes/1', { headers: { Accept: 'text/html' } });
  const text = await page.text();
  return { status: page.status, lessons: (text.match(/Materia \d/g) || []).length };
}

test('a timetable generated through one replica is shown by the other; a second Generate waits for the first', async () => {
  const first = await generate(1);
  assert.deepEqual(first, { started: true, message: '' });
  // Asked at once of the other replica, the cluster's lock says no.
  const second = await generate(2);
  assert.equal(second.started, false);
  assert.match(second.message, /being generated on another server/);

  const status = await finished(1);
  assert.equal(status.state, 'done', status.message);
  const grid = await classGrid(2);
  assert.equal(grid.status, 200);
  assert.ok(grid.lessons >= 24, `${grid.lessons} lessons of class 1 in the other replica's grid`);

  // Once the first has ended, the other replica may generate.
  assert.equal((await generate(2)).started, true);
  assert.equal((await finished(2)).state, 'done');
});

test('make backup and make restore bring the timetable back on the cluster', async () => {
  const dir = fs.mkdtempSync(path.join(cluster.dir, 'backups-'));
  // The scripts find the first node's server running in its folder and use it as the database.
  const env = {
    ...process.env,
    SOLVIA_DB_DIR: path.join(cluster.dir, 'node1'),
    SOLVIA_DB_CONNECTION: `mysql://${cluster.ports.DB_USER}@127.0.0.1:${cluster.ports.NODE1_PORT}/${cluster.ports.DATABASE}`,
    SOLVIA_DB_PASSWORD: cluster.secrets.SOLVIA_DB_PASSWORD,
    SOLVIA_SECRETS: path.join(dir, 'no-secrets.env'),
    SOLVIA_BACKUP_DIR: dir,
  };
  // What `make backup` and `make restore FILE=…` run.
  const run = (script, args = [], input = '') => spawnSync(path.join(root, 'scripts', script), args,
    { cwd: root, env, input, encoding: 'utf8' });
  const latest = async () => (await cluster.sql(3, 'SELECT MAX(id) FROM timetables'))[0][0];
  const kept = await latest();

  const backup = run('backup');
  assert.equal(backup.status, 0, backup.stderr);
  const file = backup.stdout.trim().split('\n').pop();
  assert.ok(fs.existsSync(file), file);

  await cluster.sql(2, 'DELETE FROM timetable_lessons; DELETE FROM timetable_files; DELETE FROM timetables');
  assert.notEqual((await classGrid(1)).status, 200, 'the grid is gone with the timetables');

  const restore = run('restore', [file], 'yes\n');
  assert.equal(restore.status, 0, restore.stderr);
  assert.equal(await latest(), kept);
  for (const r of [1, 2]) {
    const grid = await classGrid(r);
    assert.equal(grid.status, 200, `replica ${r}`);
    assert.ok(grid.lessons >= 24, `replica ${r}: ${grid.lessons} lessons of class 1`);
  }
});
