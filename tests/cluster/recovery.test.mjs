// Bringing the local cluster back: after every node crashed (the node with the latest commit
// founds it anew, and the start refuses to guess when a node's state cannot be read), after the
// quorum was lost, with every process tracked. The nodes speak TLS to each other here, and the
// logs are rotated at a small size.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Cluster, alive, importClass, sleep } from './support.mjs';

const cluster = new Cluster({ SOLVIA_CLUSTER_TLS: '1', SOLVIA_CLUSTER_LOG_BYTES: '4096' });

before(async () => { await cluster.start(); });
after(async () => { await cluster.stop(); });

const status = async (n, name) => (await cluster.sql(n, `SHOW STATUS LIKE 'wsrep_${name}'`))[0][1];

async function until(what, check) {
  for (let i = 0; i < 300; i++) {
    try { if (await check()) return; } catch { /* not yet */ }
    await sleep(100);
  }
  throw new Error(`never ${what}`);
}

// The processes started from this cluster's folder, by their command lines.
function processesOfCluster() {
  return fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p)).filter((p) => {
    try { return fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').includes(cluster.dir); } catch { return false; }
  });
}

async function classesOn(n, prefix) {
  return (await cluster.sql(n, `SELECT name FROM classes WHERE name LIKE '${prefix}%' ORDER BY name`)).map((r) => r[0]);
}

test('the nodes replicate over TLS, checked against the cluster\'s own authority', async () => {
  const options = (await cluster.sql(1, "SHOW VARIABLES LIKE 'wsrep_provider_options'"))[0][1];
  assert.match(options, /socket\.ssl = YES/);
  assert.match(options, /socket\.ssl_ca = [^;]*ca\.crt/);
  assert.match(fs.readFileSync(path.join(cluster.dir, 'node2/mariadbd.log'), 'utf8'), /listening at ssl:\/\//);
});

test('every node crashed after writes only nodes 2 and 3 saw: the start refuses a state it cannot read, then founds the cluster from the newest node and keeps every acknowledged write', async () => {
  const cookie = await cluster.login(cluster.ports.REPLICA2_PORT);
  await cluster.kill('NODE1');
  await until('two nodes in the cluster', async () => (await status(2, 'cluster_size')) === '2');
  const acknowledged = [];
  for (let i = 0; i < 20; i++) {
    const name = `late-${String(i).padStart(2, '0')}`;
    const r = await importClass(cluster.replica(2, '/classes/import'), cookie, name);
    if (r.status === 303) acknowledged.push(name);
  }
  assert.equal(acknowledged.length, 20);
  await Promise.all([cluster.kill('NODE2'), cluster.kill('NODE3')]);

  // Node 1's redo log broken: its last commit cannot be told, and nobody is chosen.
  const redo = path.join(cluster.dir, 'node1/data/ib_logfile0');
  const saved = fs.readFileSync(redo);
  const fd = fs.openSync(redo, 'r+');
  fs.writeSync(fd, Buffer.alloc(8192, 0xa5), 0, 8192, 0);
  fs.closeSync(fd);
  await assert.rejects(cluster.run('start'), /cannot read the last commit of node1/);
  assert.equal(processesOfCluster().filter((p) => fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('mariadbd')).length, 0);
  fs.writeFileSync(redo, saved);

  const output = await cluster.run('start');
  assert.match(output, /node[23] holds the latest commit/);
  for (const n of [1, 2, 3]) assert.deepEqual(await classesOn(n, 'late-'), acknowledged, `node ${n}`);
});

test('after losing its quorum the cluster comes back from start, with every process tracked', async (t) => {
  const cookie = await cluster.login(cluster.ports.REPLICA1_PORT);
  await Promise.all([cluster.kill('NODE2'), cluster.kill('NODE3')]);
  await until('node 1 without quorum', async () => (await status(1, 'cluster_status')) === 'non-Primary');
  const told = await cluster.run('status').catch((e) => e.message);
  assert.match(told, /node1: .*non-Primary \(pid \d+/);
  assert.match(told, /node2: stopped/);

  const output = await cluster.run('start');
  assert.match(output, /node1 forms a new one/);
  const after = await cluster.run('status');
  for (const n of [1, 2, 3]) {
    assert.match(after, new RegExp(`node${n}: Synced, Primary \\(pid ${cluster.pid(`NODE${n}`)},`));
  }
  // One database process per node, each the one its PID file names; a second start adds nothing.
  await cluster.run('start');
  const daemons = () => processesOfCluster().filter((p) => fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').startsWith('mariadbd'));
  assert.deepEqual(daemons().map(Number).sort(), [1, 2, 3].map((n) => cluster.pid(`NODE${n}`)).sort());

  assert.equal((await importClass(cluster.nginx('/classes/import'), cookie, 'after-quorum')).status, 303);
  for (const n of [1, 2, 3]) assert.deepEqual(await classesOn(n, 'after-quorum'), ['after-quorum'], `node ${n}`);

  const pids = [1, 2, 3].map((n) => cluster.pid(`NODE${n}`));
  const started = Date.now();
  await cluster.run('stop');
  t.diagnostic(`stop took ${Date.now() - started} ms`);
  assert.deepEqual(pids.filter(alive), []);
  assert.deepEqual(processesOfCluster(), []);
  await cluster.start();
});

test('logs are rotated once over their bound, the writers going on in a fresh file', async () => {
  // Each request is a line of the replica's log.
  for (let i = 0; i < 100; i++) await (await fetch(cluster.replica(1, '/login'))).text();
  await until('the logs rotated', () => fs.existsSync(path.join(cluster.dir, 'replica1.log.1'))
    && fs.existsSync(path.join(cluster.dir, 'node1/mariadbd.log.1')));
  await until('the node writing a fresh log', () => fs.existsSync(path.join(cluster.dir, 'node1/mariadbd.log')));
  assert.ok(fs.statSync(path.join(cluster.dir, 'replica1.log')).size < 64 << 10);
  assert.ok(!fs.existsSync(path.join(cluster.dir, 'replica1.log.4')), 'three old copies at most');
});
