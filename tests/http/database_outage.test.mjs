// The server against a MariaDB of its own that the test restarts and stops (SIGSTOP), so the
// shared throwaway database of the other tests is left alone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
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
