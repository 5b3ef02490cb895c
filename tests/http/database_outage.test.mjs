// The server against a MariaDB of its own that the test restarts and stops (SIGSTOP), so the
// shared throwaway database of the other tests is left alone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { freePort, get, repoRoot, startServer } from '../support/server.mjs';
import { makeCookie, validToken } from '../support/tokens.mjs';

let s;
let dbEnv;
const dbDir = fs.mkdtempSync(path.join(os.tmpdir(), 'solvia-outage-db-'));
const db = (command) => execFileSync(path.join(repoRoot, 'scripts/db'), [command], { env: dbEnv, stdio: 'pipe' });
const mariadbPid = () => Number(fs.readFileSync(path.join(dbDir, 'mariadbd.pid'), 'utf8'));
const session = makeCookie({ token: validToken() });
const socket = () => path.join(dbDir, 'mariadbd.sock');
const sql = (query) => execFileSync('mariadb', ['--no-defaults', '--socket', socket(), '-uroot', '-N', '-B', '-e', query, 'outage'],
  { encoding: 'utf8' }).split('\n').filter((l) => l !== '').map((l) => l.split('\t'));

before(async () => {
  // A free port can be taken by someone else before the database binds it: try another.
  for (let attempt = 1; ; attempt++) {
    dbEnv = { ...process.env, SOLVIA_DB_DIR: dbDir, SOLVIA_DB_PORT: String(await freePort()), SOLVIA_DB_THROWAWAY: '1' };
    try {
      db('start');
      break;
    } catch (e) {
      if (attempt === 5) throw e;
    }
  }
  execFileSync('mariadb', ['--no-defaults', '--socket', path.join(dbDir, 'mariadbd.sock'), '-uroot',
    '-e', 'CREATE DATABASE outage']);
  s = await startServer({ database: `mysql://root@127.0.0.1:${dbEnv.SOLVIA_DB_PORT}/outage` });
});
after(async () => {
  if (s) await s.stop();
  try { process.kill(mariadbPid(), 'SIGCONT'); } catch {}
  db('stop');
  fs.rmSync(dbDir, { recursive: true, force: true });
});

// The clients of the stopped-database test: 16, or as many as the server has database
// connections (twice the hardware threads, at least 4) when that is fewer. A client beyond the
// pool waits for a worker (as many as connections) that a stalled statement holds for its whole
// deadline, and then spends its own deadline too, which no bound of one request can cover.
const stalledClients = Math.min(16, Math.max(4, 2 * os.availableParallelism()));

// One page that reads the database: { status, ms }.
async function page() {
  const started = Date.now();
  const r = await get(s, '/teachers', { headers: { Cookie: session } });
  await r.text();
  return { status: r.status, ms: Date.now() - started };
}

test('after MariaDB restarts while the server is idle, the next requests all succeed', async () => {
  // Fill the pool with connections, then restart the database at once and after a while.
  for (const idle of [0, 3500]) {
    await Promise.all(Array.from({ length: 16 }, page));
    db('stop');
    db('start');
    await new Promise((r) => setTimeout(r, idle));
    const results = [];
    for (let i = 0; i < 50; i++) results.push(await page());
    assert.deepEqual(results.map((r) => r.status), Array(50).fill(200), `idle ${idle} ms`);
  }
});

test('while MariaDB does not answer and every worker waits on it, the login page is answered at once', async () => {
  // More requests that need the database than the server has workers (its pool's size).
  const pool = Math.max(4, 2 * os.availableParallelism());
  await Promise.all(Array.from({ length: 4 }, page));
  process.kill(mariadbPid(), 'SIGSTOP');
  let waiting;
  try {
    waiting = Array.from({ length: pool + 8 }, () => page().catch(() => null));
    await new Promise((r) => setTimeout(r, 500));
    for (let i = 0; i < 5; i++) {
      const started = Date.now();
      const r = await get(s, '/login');
      await r.text();
      assert.equal(r.status, 200);
      assert.ok(Date.now() - started < 1000, `the login page took ${Date.now() - started} ms`);
    }
  } finally {
    process.kill(mariadbPid(), 'SIGCONT');
  }
  await Promise.all(waiting);
});

test('a restart of MariaDB in the middle of an add fails it whole: nothing stored, no 303', async () => {
  sql(`INSERT INTO teachers (name, surname, curr_hours, created_at, updated_at) VALUES ('T', 'One', 0, NOW(), NOW());
       INSERT INTO classes (name, created_at, updated_at) VALUES ('1A', NOW(), NOW());
       INSERT INTO subjects (name, created_at, updated_at) VALUES ('Maths', NOW(), NOW())`);
  const before = sql('SELECT COUNT(*) FROM activities');
  // A session holds the teacher's row, so that the add waits half-way for it.
  const holder = spawn('mariadb', ['--no-defaults', '--socket', socket(), '-uroot', '-N', '-B', '-n', 'outage']);
  let out = '';
  holder.stdout.on('data', (d) => { out += d; });
  holder.stdin.write("START TRANSACTION; SELECT id FROM teachers WHERE name = 'T' FOR UPDATE; SELECT 'locked';\n");
  while (!out.includes('locked')) await new Promise((r) => setTimeout(r, 10));
  const body = new URLSearchParams({ teacher_id: sql("SELECT id FROM teachers WHERE name = 'T'")[0][0],
    class_id: sql('SELECT MAX(id) FROM classes')[0][0], subject_id: sql('SELECT MAX(id) FROM subjects')[0][0], Hours: '3' });
  const reply = get(s, '/activities/add', { method: 'POST', body: body.toString(),
    headers: { Cookie: session, 'Content-Type': 'application/x-www-form-urlencoded' } });
  while (!sql("SELECT id FROM information_schema.PROCESSLIST WHERE db = 'outage' AND command = 'Execute' AND time >= 1").length) {
    await new Promise((r) => setTimeout(r, 50));
  }
  db('stop');
  db('start');
  holder.kill();
  const r = await reply;
  assert.notEqual(r.status, 303);
  assert.ok(r.status >= 500, `${r.status}`);
  assert.deepEqual(sql('SELECT COUNT(*) FROM activities'), before);
  assert.deepEqual(sql("SELECT curr_hours FROM teachers WHERE name = 'T'"), [['0']]);
});

test('while MariaDB does not answer every request is answered in time, and serving resumes', async () => {
  process.kill(mariadbPid(), 'SIGSTOP');
  const stoppedUntil = Date.now() + 30000;
  const slowest = [];
  await Promise.all(Array.from({ length: stalledClients }, async () => {
    let worst = 0;
    while (Date.now() < stoppedUntil) {
      const { ms } = await page();
      worst = Math.max(worst, ms);
    }
    slowest.push(worst);
  }));
  process.kill(mariadbPid(), 'SIGCONT');
  const resumed = Date.now();
  let first;
  for (;;) {
    const { status } = await page();
    if (status === 200) { first = Date.now() - resumed; break; }
    assert.ok(Date.now() - resumed < 20000, 'serving never resumed');
  }
  console.log(`slowest answer while stopped: ${Math.max(...slowest)} ms; first page after SIGCONT: ${first} ms`);
  // The database's deadline is 15 s for a checkout and its statements together.
  assert.ok(Math.max(...slowest) < 17000, `an answer took ${Math.max(...slowest)} ms`);
  assert.ok(first < 1000, `the first page after SIGCONT took ${first} ms`);
});

// node's own client, which adds no Sec-Fetch header: { status, headers, body }.
function raw(target, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port: s.port, path: target, headers }, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { body += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    }).on('error', reject);
  });
}

test('without its database the server answers 503 with Retry-After, and the health check says why', async () => {
  assert.deepEqual(await raw('/healthz').then((r) => [r.status, r.body]), [200, 'ok\n']);
  db('stop');
  try {
    const navigation = { Cookie: session, Accept: 'text/html,*/*;q=0.8', 'Sec-Fetch-Mode': 'navigate' };
    const scripted = { Cookie: session, Accept: '*/*', 'Sec-Fetch-Mode': 'cors' };
    for (const [headers, type, text] of [
      [navigation, 'text/html; charset=utf-8', /<h1 id="failure-title">The school(?:'|&#39;)s data cannot be reached right now.<\/h1>/],
      [scripted, 'text/plain; charset=utf-8', /^The school's data cannot be reached right now; try again in a moment.\n$/],
    ]) {
      const r = await raw('/teachers', headers);
      assert.equal(r.status, 503, r.body.slice(0, 300));
      assert.equal(r.headers['retry-after'], '5');
      assert.equal(r.headers['content-type'], type);
      assert.match(r.body, text);
      assert.ok(!r.body.includes('STACKTRACE'));
    }
    const health = await raw('/healthz');
    assert.equal(health.status, 503);
    assert.equal(health.headers['retry-after'], '5');
    assert.match(health.body, /^the database cannot be reached: .+\n$/);
  } finally {
    db('start');
  }
  let status;
  for (let i = 0; i < 50 && status !== 200; i++) {
    status = (await raw('/healthz')).status;
    if (status !== 200) await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(status, 200);
  assert.equal((await page()).status, 200);
});
