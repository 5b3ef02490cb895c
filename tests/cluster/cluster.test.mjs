// The local cluster of scripts/cluster (three Galera nodes, two replicas, nginx) under load and
// under failures: a node killed, a replica killed, two nodes saving one row at once. Starts its
// own cluster in a temporary folder and stops it at the end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'solvia-cluster-'));
// The nodes may run as another user (see scripts/cluster), who must reach their folders.
fs.chmodSync(dir, 0o755);
const env = { ...process.env, SOLVIA_CLUSTER_DIR: dir };

const readEnv = (file) => Object.fromEntries(fs.readFileSync(file, 'utf8').split('\n')
  .filter((l) => l.includes('=')).map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]));

const cluster = (command) => new Promise((resolve, reject) => {
  const child = spawn(path.join(root, 'scripts/cluster'), [command], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`cluster ${command}: ${code}\n${stderr}`))));
});

let ports;
let password;
const url = (port, target) => `http://127.0.0.1:${port}${target}`;
const nginx = (target) => url(ports.NGINX_PORT, target);
const pid = (name) => Number(fs.readFileSync(ports[`${name}_PIDFILE`], 'utf8'));

// Runs SQL on node n; resolves with the rows as arrays of text, or rejects with the client's error.
function sqlOn(n, query) {
  return new Promise((resolve, reject) => {
    execFile('mariadb', ['--no-defaults', '-h127.0.0.1', `-P${ports[`NODE${n}_PORT`]}`, '-uroot', '-N', '-B',
      ports.DATABASE, '-e', query], (error, stdout, stderr) => {
      if (error) reject(new Error(stderr || error.message));
      else resolve(stdout.split('\n').filter((l) => l !== '').map((l) => l.split('\t')));
    });
  });
}

before(async () => {
  await cluster('start');
  ports = readEnv(path.join(dir, 'cluster.env'));
  password = readEnv(path.join(dir, 'secrets.env')).SOLVIA_ADMIN_PASSWORD;
  execFileSync('mariadb', ['--no-defaults', '-h127.0.0.1', `-P${ports.NODE1_PORT}`, '-uroot', ports.DATABASE],
    { input: fs.readFileSync(path.join(root, 'tests/cluster/school.sql')) });
});

after(async () => {
  await cluster('stop');
  fs.rmSync(dir, { recursive: true, force: true });
});

async function login(port) {
  const r = await fetch(url(port, '/login'), {
    method: 'POST', redirect: 'manual', body: new URLSearchParams({ username: 'admin', password }),
  });
  assert.equal(r.status, 303);
  return r.headers.get('set-cookie').split(';')[0];
}

function importClass(target, cookie, name) {
  const form = new FormData();
  form.append('classes_import', new Blob([`NOME\n${name}\n`], { type: 'text/csv' }), 'classes.csv');
  return fetch(target, { method: 'POST', redirect: 'manual', headers: { Cookie: cookie }, body: form });
}

test('a session made by one replica is good on the other, which shows what the first just saved', async () => {
  for (const [from, to] of [[ports.REPLICA1_PORT, ports.REPLICA2_PORT], [ports.REPLICA2_PORT, ports.REPLICA1_PORT]]) {
    const cookie = await login(from);
    const name = `seen-${from}`;
    assert.equal((await importClass(url(from, '/classes/import'), cookie, name)).status, 303);
    // Asked at once of the other replica, on another node: reads wait for the cluster's commits.
    const page = await fetch(url(to, '/classes'), { redirect: 'manual', headers: { Cookie: cookie } });
    assert.equal(page.status, 200);
    assert.match(await page.text(), new RegExp(name));
  }
});

test('two nodes saving one row at once: the later commit fails whole, the earlier is everywhere', async () => {
  const original = (await sqlOn(1, 'SELECT curr_hours FROM teachers WHERE id = 1'))[0][0];
  // A save as the persistence layer runs it, held open on node 2 while node 3 commits the same row.
  const slow = sqlOn(2, `BEGIN; UPDATE teachers SET curr_hours = 111, name = 'slow' WHERE id = 1;
    SELECT SLEEP(3); COMMIT;`).then(() => null, (e) => e);
  await new Promise((r) => setTimeout(r, 1000));
  await sqlOn(3, 'UPDATE teachers SET curr_hours = 222 WHERE id = 1');
  const failure = await slow;
  assert.ok(failure, 'the slower save must fail');
  assert.match(failure.message, /ERROR 1213 .*Deadlock found when trying to get lock; try restarting transaction/);
  for (const n of [1, 2, 3]) {
    assert.deepEqual(await sqlOn(n, 'SELECT curr_hours, name FROM teachers WHERE id = 1'), [['222', 'Nome1']], `node ${n}`);
  }
  // The failed transaction left nothing behind, so running it again is sound.
  await sqlOn(2, `BEGIN; UPDATE teachers SET curr_hours = ${original}, name = 'Nome1' WHERE id = 1; COMMIT;`);
  assert.deepEqual(await sqlOn(3, 'SELECT curr_hours FROM teachers WHERE id = 1'), [[original]]);
});

test('32 clients for 60 s with node 1 killed and brought back: reads never fail, every stored write is on every node', async (t) => {
  const cookie = await login(ports.NGINX_PORT);
  const start = Date.now();
  const seconds = () => (Date.now() - start) / 1000;
  const results = [];
  const stored = [];
  async function client(c) {
    for (let i = 0; seconds() < 60; i++) {
      const at = seconds();
      const write = i % 5 === 4;
      const name = `load-${c}-${i}`;
      let ok = false;
      let status = 'no answer';
      try {
        const r = write
          ? await importClass(nginx('/classes/import'), cookie, name)
          : await fetch(nginx(i % 2 ? '/teachers' : '/subjects'), { headers: { Cookie: cookie } });
        status = r.status;
        const body = await r.text();
        ok = write ? status === 303 : status === 200 && body.includes(i % 2 ? 'Cognome200' : 'Materia 30');
      } catch (e) {
        status = e.message;
      }
      if (write && ok) stored.push(name);
      results.push({ at, end: seconds(), write, ok, status });
    }
  }

  let killedAt;
  let rejoinedAt;
  const failures = async () => {
    await new Promise((r) => setTimeout(r, 15000));
    killedAt = seconds();
    process.kill(pid('NODE1'), 'SIGKILL');
    await new Promise((r) => setTimeout(r, 15000));
    await cluster('start');
    rejoinedAt = seconds();
  };
  await Promise.all([failures(), ...Array.from({ length: 32 }, (_, c) => client(c))]);

  const failed = results.filter((r) => !r.ok);
  const reads = results.filter((r) => !r.write);
  t.diagnostic(`${results.length} requests (${(results.length / 60).toFixed(0)}/s), ${stored.length} writes stored; ` +
    `node 1 killed at ${killedAt.toFixed(1)} s, in step again at ${rejoinedAt.toFixed(1)} s`);
  if (failed.length) {
    const last = Math.max(...failed.map((r) => r.at));
    t.diagnostic(`${failed.length} failed requests (${failed.filter((r) => r.write).length} writes), ` +
      `the last ${(last - killedAt).toFixed(2)} s after the node's death; ` +
      `statuses: ${[...new Set(failed.map((r) => r.status))].join(', ')}`);
  } else {
    t.diagnostic('no request failed');
  }
  assert.ok(rejoinedAt < 60, 'node 1 rejoined during the load');
  assert.deepEqual(failed.filter((r) => !r.write), [], `of ${reads.length} reads`);
  // A write sent to the replica whose node has died fails, and is not sent on: it may have committed.
  // Nothing fails that was answered before the death or asked after the rejoin.
  assert.deepEqual(failed.filter((r) => r.end < killedAt || r.at > rejoinedAt + 1), []);

  for (const n of [1, 2, 3]) {
    const names = new Set((await sqlOn(n, "SELECT name FROM classes WHERE name LIKE 'load-%'")).map((r) => r[0]));
    assert.deepEqual(stored.filter((name) => !names.has(name)), [], `writes missing on node ${n}`);
  }
  const sums = await Promise.all([1, 2, 3].map((n) => sqlOn(n, 'CHECKSUM TABLE classes, teachers, activities')));
  assert.deepEqual(sums[1], sums[0], 'nodes 1 and 2 hold the same rows');
  assert.deepEqual(sums[2], sums[0], 'nodes 1 and 3 hold the same rows');
});

test('with one replica killed, nginx serves every read and write from the other', async () => {
  const cookie = await login(ports.NGINX_PORT);
  process.kill(pid('REPLICA2'), 'SIGKILL');
  const statuses = await Promise.all(Array.from({ length: 200 }, async (_, i) => {
    if (i % 2) return (await importClass(nginx('/classes/import'), cookie, `alone-${i}`)).status;
    return (await fetch(nginx('/teachers'), { headers: { Cookie: cookie } })).status;
  }));
  assert.deepEqual(statuses, Array.from({ length: 200 }, (_, i) => (i % 2 ? 303 : 200)));
  assert.equal((await sqlOn(3, "SELECT COUNT(*) FROM classes WHERE name LIKE 'alone-%'"))[0][0], '100');
});
