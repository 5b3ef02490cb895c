// The server at its descriptor limit with many client connections held open: the database pool
// still opens the connections it needs, because client connections give way first.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { createDatabase, get, startServer } from '../support/server.mjs';
import { cookie } from '../support/pages.mjs';

let s;
const held = [];
after(async () => {
  for (const socket of held) socket.destroy();
  await s?.stop();
});

test('with 400 client connections held and a limit of 256 descriptors, pages that open new database connections succeed', { timeout: 120000 }, async () => {
  s = await startServer({ database: createDatabase('http_descriptors'), env: { SOLVIA_LOG_LEVEL: '0' },
    wrap: ['prlimit', '--nofile=256:256', '--'] });
  await Promise.all(Array.from({ length: 400 }, () => new Promise((resolve) => {
    const socket = net.connect(s.port, '127.0.0.1', resolve);
    socket.on('error', resolve);
    socket.on('close', resolve);
    held.push(socket);
  })));
  await new Promise((r) => setTimeout(r, 500));
  // The pool opened one connection at start: each of these at once needs one more.
  const replies = await Promise.all(Array.from({ length: 20 }, async () => {
    const r = await get(s, '/teachers', { headers: { Cookie: cookie() } });
    return r.status === 200 ? 200 : `${r.status} ${(await r.text()).split('\n')[0]}`;
  }));
  assert.deepEqual(replies, Array(20).fill(200));
  assert.ok(!s.stderr.includes('Too many open files'), s.stderr.slice(0, 500));
});
