// The server against a MariaDB of its own that the test restarts and stops (SIGSTOP), so the
// shared throwaway database of the other tests is left alone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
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
// pool waits for a connection that a stalled statement holds for its whole deadline, and then
// spends its own deadline too, which no bound of one request can cover.
const stalledClients = Math.min(16, Math.max(4, 2 * os.availableParallelism()));

// One page that reads the database: { status, ms }.
async function page() {
  const started = Date.now();
  const r = await get(s, '/teachers', { headers: { Cookie: session } });
  await r.text();
  return { status: r.status, ms: Date.now() - started };
}

test('after MariaDB restarts while the server is idle, the next requests all succeed', async () => {
  // Fill the pool with connections, then let them idle past the check.
  await Promise.all(Array.from({ length: 16 }, page));
  db('stop');
  db('start');
  await new Promise((r) => setTimeout(r, 3500));
  const results = [];
  for (let i = 0; i < 50; i++) results.push(await page());
  assert.deepEqual(results.map((r) => r.status), Array(50).fill(200));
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
  assert.ok(Math.max(...slowest) < 20000, `an answer took ${Math.max(...slowest)} ms`);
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
