// The local cluster of scripts/cluster (three Galera nodes, two replicas, nginx) under load and
// under failures: a node killed, a replica killed, two nodes saving one row at once, a school's
// writes through both replicas, and what nginx lets through. Starts its own cluster in a
// temporary folder and stops it at the end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { Cluster, importClass, percentile, sleep } from './support.mjs';

const cluster = new Cluster();
let ports;

before(async () => {
  await cluster.start();
  ports = cluster.ports;
  cluster.loadSchool();
});

after(async () => {
  await cluster.stop();
});

const url = (port, target) => cluster.url(port, target);
const nginx = (target) => cluster.nginx(target);
const sqlOn = (n, query) => cluster.sql(n, query);

test('the replicas connect as a user of their own, and root only through the socket', async () => {
  const grants = (await sqlOn(1, `SHOW GRANTS FOR '${ports.DB_USER}'@'127.0.0.1'`)).map((r) => r[0]).join('\n');
  assert.match(grants, /ON `solvia`\.\* TO/);
  assert.doesNotMatch(grants, /ALL PRIVILEGES|ON \*\.\* TO .* WITH GRANT|GRANT (SUPER|FILE|PROCESS)/);
  assert.deepEqual(await sqlOn(2, "SELECT user, host FROM mysql.user WHERE host NOT IN ('localhost') ORDER BY user"),
    [[ports.DB_USER, '127.0.0.1']]);
  const mode = fs.statSync(path.join(cluster.dir, 'secrets.env')).mode & 0o777;
  assert.equal(mode, 0o600);
});

test('a session made by one replica is good on the other, which shows what the first just saved', async () => {
  for (const [from, to] of [[ports.REPLICA1_PORT, ports.REPLICA2_PORT], [ports.REPLICA2_PORT, ports.REPLICA1_PORT]]) {
    const cookie = await cluster.login(from);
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
  await sleep(1000);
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
  const cookie = await cluster.login();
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
    await sleep(15000);
    killedAt = seconds();
    await cluster.kill('NODE1');
    await sleep(15000);
    await cluster.run('start');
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
  // A replica whose node is gone answers 503, and nginx asks the other replica.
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

// A school's writes: 32 clients add, change and delete activities through nginx, each in a class
// of its own; 16 on a teacher of their own, 16 sharing four teachers. Each client keeps what it
// was told was stored; a write that failed is looked up (it may have committed before its answer
// was lost) and must be there whole or not at all.
const ownTeacher = (c) => (c < 16 ? 101 + c : 1 + (c % 4));
const separate = (c) => c < 16;

function workload(cookie, seconds, log) {
  const started = Date.now();
  const elapsed = () => (Date.now() - started) / 1000;
  const problems = [];
  // Every teacher, class and subject an add or update asked for: a save that keeps the teacher
  // but changes the subject leaves the teacher's old link in place, by design.
  const asked = new Set();
  async function send(method, target, form) {
    const at = Date.now();
    let status = 'no answer';
    try {
      const r = await fetch(nginx(target), {
        method, redirect: 'manual', headers: { Cookie: cookie },
        body: form ? new URLSearchParams(form) : undefined,
      });
      status = r.status;
      const body = await r.text();
      // The failure reply's first line says why.
      if (status >= 400) status = `${status} ${body.replace(/<[^>]*>/g, ' ').trim().split('\n')[0].slice(0, 90)}`;
    } catch (e) {
      status = e.cause?.code || e.message;
    }
    return { status, ms: Date.now() - at, ok: typeof status === 'number' };
  }
  const rowOf = async (id) => {
    const rows = await sqlOn(3, `SELECT teacher_id, class_id, subject_id, hours FROM activities
      WHERE id = ${id} AND deleted_at IS NULL`);
    return rows.length ? rows[0].join(',') : null;
  };
  async function client(c) {
    const teacher = ownTeacher(c);
    const cls = c + 1;
    const mine = new Map();
    const known = new Set((await sqlOn(3, `SELECT id FROM activities WHERE class_id = ${cls}`)).map((r) => r[0]));
    const record = (op, result) => log.push({ c, op, separate: separate(c), at: elapsed(), ...result });
    for (let i = 0; elapsed() < seconds; i++) {
      const subject = 1 + ((c * 7 + i) % 30);
      const hours = 1 + (i % 5);
      const values = `${teacher},${cls},${subject},${hours}`;
      asked.add(`${teacher},c${cls}`).add(`${teacher},s${subject}`);
      const ids = [...mine.keys()];
      const op = ids.length < 3 || i % 5 < 2 ? 'add' : i % 5 < 4 ? 'update' : 'delete';
      if (op === 'add') {
        // A class may already have the subject: the add goes ahead rather than asking.
        const result = await send('POST', '/activities/add',
          { teacher_id: teacher, class_id: cls, subject_id: subject, Hours: hours, _duplicate: 'add' });
        record(op, result);
        const fresh = (await sqlOn(3, `SELECT id FROM activities WHERE class_id = ${cls}`))
          .map((r) => r[0]).filter((id) => !known.has(id));
        fresh.forEach((id) => known.add(id));
        if (fresh.length > 1 || (result.ok && fresh.length !== 1)) {
          problems.push(`client ${c}: an add answered ${result.status} stored ${fresh.length} activities`);
        }
        for (const id of fresh) {
          const row = await rowOf(id);
          if (row !== values) problems.push(`client ${c}: activity ${id} was added as ${row}, not ${values}`);
          mine.set(id, row);
        }
      } else {
        const id = ids[i % ids.length];
        const before = mine.get(id);
        const result = op === 'update'
          ? await send('POST', `/activities/${id}/update`,
            { teacher_id: teacher, class_id: cls, subject_id: subject, Hours: hours })
          : await send('DELETE', `/activities/${id}/delete`);
        record(op, result);
        const wanted = op === 'update' ? values : null;
        const row = await rowOf(id);
        if (result.ok ? row !== wanted : row !== wanted && row !== before) {
          problems.push(`client ${c}: ${op} of activity ${id} answered ${result.status}; ` +
            `the row is ${row}, was ${before}, asked ${wanted}`);
        }
        if (row === null) mine.delete(id);
        else mine.set(id, row);
      }
    }
    return [...mine.entries()].map(([id, row]) => ({ id, row }));
  }
  return Promise.all(Array.from({ length: 32 }, (_, c) => client(c)))
    .then((kept) => ({ kept: kept.flat(), problems, asked }));
}

// The teachers' hours and links as the activities derive them, on node n: the rows that differ.
// A link no live activity needs is kept when a save asked for it once (see workload).
async function underivedOn(n, teachers, asked) {
  const list = teachers.join(',');
  const hours = await sqlOn(n, `SELECT t.id, t.curr_hours, (SELECT COALESCE(SUM(hours), 0) FROM activities a
    WHERE a.teacher_id = t.id AND a.deleted_at IS NULL) AS s FROM teachers t WHERE t.id IN (${list}) HAVING curr_hours <> s`);
  const links = async (table, column, mark) => (await sqlOn(n, `
    (SELECT 'missing', teacher_id, ${column} FROM activities WHERE teacher_id IN (${list}) AND deleted_at IS NULL
     EXCEPT SELECT 'missing', teacher_id, ${column} FROM ${table})
    UNION ALL
    (SELECT 'extra', teacher_id, ${column} FROM ${table} WHERE teacher_id IN (${list})
     EXCEPT SELECT 'extra', teacher_id, ${column} FROM activities WHERE deleted_at IS NULL)`))
    .filter(([kind, teacher, id]) => kind === 'missing' || !asked.has(`${teacher},${mark}${id}`));
  return { hours, classes: await links('teacher_classes', 'class_id', 'c'), subjects: await links('teacher_subjects', 'subject_id', 's') };
}

function summary(log) {
  const failed = log.filter((r) => !r.ok);
  const p99 = percentile(log.map((r) => r.ms), 99);
  const counts = {};
  for (const r of failed) counts[r.status] = (counts[r.status] || 0) + 1;
  const statuses = Object.entries(counts).sort((a, b) => b[1] - a[1]).slice(0, 5).map(([k, v]) => `${v}× ${k}`).join('; ');
  const apart = failed.filter((r) => r.separate).length;
  return {
    failed,
    text: `${log.length} writes, ${failed.length} failed (${apart} on separate teachers)${statuses ? `: ${statuses}` : ''}, p99 ${p99} ms`,
  };
}

test('activities added, changed and deleted through both replicas, without and with faults: every answered write is whole on all three nodes', async (t) => {
  const cookie = await cluster.login();

  const quiet = [];
  const calm = await workload(cookie, 30, quiet);
  const calmSummary = summary(quiet);
  t.diagnostic(`without faults: ${calmSummary.text}`);

  const stormy = [];
  const faults = async () => {
    await sleep(8000);
    await cluster.kill('NODE2');
    await sleep(12000);
    await cluster.run('start');
    await sleep(5000);
    await cluster.kill('REPLICA1');
    await sleep(5000);
    await cluster.run('start');
  };
  const [storm] = await Promise.all([workload(cookie, 45, stormy), faults()]);
  const stormSummary = summary(stormy);
  t.diagnostic(`with node 2 and replica 1 killed and restarted: ${stormSummary.text}`);

  assert.deepEqual([...calm.problems, ...storm.problems], []);

  const asked = new Set([...calm.asked, ...storm.asked]);
  const teachers = [...new Set(Array.from({ length: 32 }, (_, c) => ownTeacher(c)))];
  const kept = storm.kept.map(({ id, row }) => [id, ...row.split(',')]).sort((a, b) => a[0] - b[0]);
  for (const n of [1, 2, 3]) {
    const rows = await sqlOn(n, `SELECT id, teacher_id, class_id, subject_id, hours FROM activities
      WHERE class_id BETWEEN 1 AND 32 AND id IN (${kept.map((k) => k[0]).join(',') || 0}) AND deleted_at IS NULL ORDER BY id`);
    assert.deepEqual(rows, kept, `the stored activities on node ${n}`);
    assert.deepEqual(await underivedOn(n, teachers, asked), { hours: [], classes: [], subjects: [] },
      `derived rows on node ${n}`);
    assert.deepEqual(await sqlOn(n, 'SELECT id FROM activities WHERE class_id = 0 OR subject_id = 0'), [],
      `empty activities on node ${n}`);
  }
  const tables = 'CHECKSUM TABLE activities, teachers, teacher_classes, teacher_subjects';
  const sums = await Promise.all([1, 2, 3].map((n) => sqlOn(n, tables)));
  assert.deepEqual(sums[1], sums[0], 'nodes 1 and 2 hold the same rows');
  assert.deepEqual(sums[2], sums[0], 'nodes 1 and 3 hold the same rows');
  // With no fault, a write that shares no row with another's is never refused.
  assert.deepEqual(calmSummary.failed.filter((r) => r.separate), [], 'writes on separate teachers refused');
});

// Sizes of the files under folder prefix that the processes hold open or that lie there: nginx
// unlinks the file a body waits in as soon as it made it, so only its descriptor shows it.
function bytesHeld(pids, prefixes) {
  let total = 0;
  for (const pid of pids) {
    let fds = [];
    try { fds = fs.readdirSync(`/proc/${pid}/fd`); } catch { continue; }
    for (const fd of fds) {
      try {
        const target = fs.readlinkSync(`/proc/${pid}/fd/${fd}`);
        if (prefixes.some((p) => target.startsWith(p))) total += fs.statSync(`/proc/${pid}/fd/${fd}`).size;
      } catch { /* closed meanwhile */ }
    }
  }
  for (const p of prefixes) {
    for (const f of fs.readdirSync(p, { recursive: true })) {
      try { const s = fs.statSync(path.join(p, f)); if (s.isFile()) total += s.size; } catch { /* gone */ }
    }
  }
  return total;
}

const children = (pid) => fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).map(Number);

test('an unauthenticated 100 MB upload through nginx is refused before its body and leaves nothing on disk', async () => {
  const folders = [path.join(cluster.dir, 'nginx/body'), path.join(cluster.dir, 'replica1/tmp'),
    path.join(cluster.dir, 'replica2/tmp')];
  folders.forEach((f) => fs.mkdirSync(f, { recursive: true }));
  const pids = [...children(cluster.pid('NGINX')), cluster.pid('REPLICA1'), cluster.pid('REPLICA2')];
  let most = 0;
  let sending = true;
  const watch = (async () => {
    while (sending) { most = Math.max(most, bytesHeld(pids, folders)); await sleep(20); }
  })();
  const chunk = Buffer.alloc(1 << 20, 'x');
  let sent = 0;
  const body = new ReadableStream({
    pull(controller) {
      if (sent === 100) controller.close();
      else { sent++; controller.enqueue(chunk); }
    },
  });
  let status;
  try {
    const r = await fetch(nginx('/classes/import'), {
      method: 'POST', body, duplex: 'half', redirect: 'manual',
      headers: { 'Content-Type': 'multipart/form-data; boundary=x', 'Content-Length': String(100 << 20) },
    });
    status = r.status;
    await r.text();
  } catch (e) {
    status = e.cause?.code || e.message;
  }
  sending = false;
  await watch;
  assert.ok(status === 307 || status === 401 || status === 403 || typeof status === 'string', `answered ${status}`);
  assert.ok(most < 64 << 10, `${most} bytes of the body were on disk`);
});

// nginx counts a replica killed by an earlier test for a few seconds more: wait that out, then let
// every worker (each request on a connection of its own) see both replicas answer.
async function settled() {
  await sleep(6000);
  for (let i = 0; i < 20; i++) {
    await new Promise((resolve, reject) => http.get(nginx('/healthz'), { agent: false }, (r) => {
      r.resume();
      r.on('end', resolve);
    }).on('error', reject));
  }
}

test('failing pages do not mark a replica down: 50 requests for missing records, then both replicas serve', async () => {
  const cookie = await cluster.login();
  await settled();
  const statuses = await Promise.all(Array.from({ length: 50 }, async (_, i) => {
    const r = await fetch(nginx(`/activities/${900000 + i}/update`), { headers: { Cookie: cookie } });
    await r.text();
    return r.status;
  }));
  assert.deepEqual(new Set(statuses), new Set([500]));
  const served = async () => Promise.all([1, 2].map((r) => fs.promises.readFile(path.join(cluster.dir, `replica${r}.log`), 'utf8')
    .then((text) => (text.match(/GET \/teachers\?probe=/g) || []).length)));
  const before = await served();
  for (let i = 0; i < 20; i++) {
    const r = await fetch(nginx(`/teachers?probe=${i}`), { headers: { Cookie: cookie } });
    assert.equal(r.status, 200);
    await r.text();
  }
  await sleep(500);
  const after = await served();
  assert.ok(after[0] - before[0] >= 5 && after[1] - before[1] >= 5, `replicas served ${after[0] - before[0]} and ${after[1] - before[1]}`);
});

test('with one replica killed, nginx serves every read and write from the other', async () => {
  const cookie = await cluster.login();
  await settled();
  await cluster.kill('REPLICA2');
  const statuses = await Promise.all(Array.from({ length: 200 }, async (_, i) => {
    if (i % 2) return (await importClass(nginx('/classes/import'), cookie, `alone-${i}`)).status;
    return (await fetch(nginx('/teachers'), { headers: { Cookie: cookie } })).status;
  }));
  const log = () => fs.readFileSync(path.join(cluster.dir, 'nginx/error.log'), 'utf8').split('\n').slice(-5).join('\n');
  assert.deepEqual(statuses, Array.from({ length: 200 }, (_, i) => (i % 2 ? 303 : 200)), log());
  assert.equal((await sqlOn(3, "SELECT COUNT(*) FROM classes WHERE name LIKE 'alone-%'"))[0][0], '100');
});
