import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { createDatabase, secrets, sql, startServer } from '../support/server.mjs';
import { send } from '../support/pages.mjs';

// A stand-in for fet-cl found first on PATH: it takes its time, holding what it was given.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'solvia-fet-child-'));
const bin = path.join(work, 'bin');
const tmp = path.join(work, 'tmp');
fs.mkdirSync(bin);
fs.mkdirSync(tmp);
fs.writeFileSync(path.join(bin, 'fet-cl'), '#!/bin/sh\nexec sleep 60\n', { mode: 0o755 });
after(() => fs.rmSync(work, { recursive: true, force: true }));

const database = 'http_fet_child';
const env = { PATH: `${bin}:${process.env.PATH}`, TMPDIR: tmp, SOLVIA_VAR_DIR: path.join(work, 'var') };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const alive = (pid) => { try { process.kill(pid, 0); return true; } catch { return false; } };

function children(pid) {
  const tasks = fs.readdirSync(`/proc/${pid}/task`);
  return tasks.flatMap((t) => fs.readFileSync(`/proc/${pid}/task/${t}/children`, 'utf8').split(' ').filter(Boolean).map(Number));
}

async function fetChild(pid) {
  for (let i = 0; i < 100; i++) {
    const child = children(pid).find((c) => fs.readFileSync(`/proc/${c}/comm`, 'utf8').trim() === 'sleep');
    if (child) return child;
    await sleep(50);
  }
  throw new Error('FET did not start');
}

test('FET holds none of the server\'s descriptors or settings, dies with it, and the next start cleans up', async () => {
  const connection = createDatabase(database);
  let s = await startServer({ database: connection, env });
  sql(`INSERT INTO teachers (id, created_at, updated_at, name, surname, username, hours, curr_hours) VALUES (1, NOW(), NOW(), 'Ada', 'B', 'ab', 0, 0);
       INSERT INTO classes (id, created_at, updated_at, name, coordinator_id, minuter_id) VALUES (1, NOW(), NOW(), '1A', 0, 0);
       INSERT INTO subjects (id, created_at, updated_at, name) VALUES (1, NOW(), NOW(), 'Art');
       INSERT INTO activities (id, created_at, updated_at, name, class_id, teacher_id, subject_id, hours) VALUES (1, NOW(), NOW(), 'a', 1, 1, 1, 2)`, database);
  // A second client stays connected while FET starts.
  const idle = net.connect(s.port, '127.0.0.1');
  await new Promise((r) => idle.once('connect', r));
  try {
    const r = await send(s, '/timetable/generate', { method: 'POST', headers: { Accept: 'application/json' } });
    assert.deepEqual(await r.json(), { started: true, message: '' });
    const child = await fetChild(s.pid);
    // The descriptors the server opened (not those it was started with, as this test holds
    // those too) are all close-on-exec.
    const ours = new Set(fs.readdirSync('/proc/self/fd').map((fd) => { try { return fs.readlinkSync(`/proc/self/fd/${fd}`); } catch { return ''; } }));
    const open = fs.readdirSync(`/proc/${s.pid}/fd`).filter((fd) => Number(fd) > 2 && !ours.has(fs.readlinkSync(`/proc/${s.pid}/fd/${fd}`)));
    const inherited = open.filter((fd) => {
      const flags = /^flags:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${s.pid}/fdinfo/${fd}`, 'utf8'));
      return !(parseInt(flags[1], 8) & 0o2000000);
    }).map((fd) => fs.readlinkSync(`/proc/${s.pid}/fd/${fd}`));
    assert.ok(open.some((fd) => /^socket:/.test(fs.readlinkSync(`/proc/${s.pid}/fd/${fd}`))));
    assert.deepEqual(inherited, []);

    const fds = Object.fromEntries(fs.readdirSync(`/proc/${child}/fd`).map((fd) => [fd, fs.readlinkSync(`/proc/${child}/fd/${fd}`)]));
    assert.deepEqual(Object.keys(fds).sort(), ['0', '1', '2'], JSON.stringify(fds));
    assert.equal(fds[0], '/dev/null');
    assert.match(fds[1], /^pipe:/);
    const environment = fs.readFileSync(`/proc/${child}/environ`, 'utf8').split('\0').filter(Boolean);
    assert.deepEqual(environment.filter((e) => e.startsWith('SOLVIA_')), []);
    for (const value of Object.values(secrets)) assert.ok(!environment.some((e) => e.includes(value)));
    const [scratch] = fs.readdirSync(tmp);
    assert.match(scratch, new RegExp(`^solvia-fet-${s.pid}-`));
    assert.ok(environment.includes(`HOME=${path.join(tmp, scratch)}`), environment.join(' '));

    process.kill(s.pid, 'SIGKILL');
    await s.exited;
    for (let i = 0; i < 100 && alive(child); i++) await sleep(50);
    assert.ok(!alive(child), 'FET outlived the server');
    assert.deepEqual(fs.readdirSync(tmp), [scratch], 'a killed server cannot clean up');

    s = await startServer({ database: connection, env });
    assert.deepEqual(fs.readdirSync(tmp), []);
    assert.match(s.stderr, new RegExp(`Removed ${path.join(tmp, scratch)}, left by a run that died`));
  } finally {
    idle.destroy();
    await s.stop();
  }
});
