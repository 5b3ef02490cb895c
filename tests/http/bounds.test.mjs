// Idle and slow connections cost the server no thread and no patience: with 2,000 idle
// connections and 300 that send their head a byte a second, a new client is still served, and
// the slow ones are answered 408 and closed once the head's deadline has passed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import { createDatabase, startServer } from '../support/server.mjs';

let s;
const sockets = [];
before(async () => { s = await startServer({ database: createDatabase('http_bounds') }); });
after(async () => {
  for (const socket of sockets) socket.destroy();
  await s.stop();
});

function open() {
  return new Promise((resolve, reject) => {
    const socket = net.connect(s.port, '127.0.0.1');
    socket.closedAt = null;
    socket.received = '';
    socket.on('data', (d) => { socket.received += d; });
    socket.on('close', () => { socket.closedAt = Date.now(); });
    socket.on('error', () => {});
    socket.once('connect', () => resolve(socket));
    socket.once('error', reject);
    sockets.push(socket);
  });
}

const status = (pid) => Object.fromEntries(fs.readFileSync(`/proc/${pid}/status`, 'utf8')
  .split('\n').filter(Boolean).map((l) => l.split(/:\s+/)));

test('a new client is served beside slow and idle connections, and the slow ones get a 408 and are closed', async () => {
  for (let i = 0; i < 2000; i++) await open();
  const slow = [];
  for (let i = 0; i < 300; i++) slow.push(await open());
  const head = 'GET /style.css HTTP/1.1\r\nHost: x\r\n';
  const started = Date.now();
  let sent = 0;
  const drip = setInterval(() => {
    for (const socket of slow) if (!socket.destroyed) socket.write(head[sent % head.length]);
    sent++;
  }, 1000);
  for (const socket of slow) socket.write(head[0]);
  await new Promise((r) => setTimeout(r, 1500));

  const t0 = process.hrtime.bigint();
  const reply = await new Promise((resolve, reject) => {
    const client = net.connect(s.port, '127.0.0.1');
    let data = '';
    client.on('data', (d) => { data += d; });
    client.on('end', () => resolve({ status: Number(data.slice(9, 12)) }));
    client.on('error', reject);
    client.write('GET /style.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
  });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  const { VmHWM, VmRSS, Threads } = status(s.pid);
  console.log(`new client served in ${ms.toFixed(1)} ms beside 2,000 idle and 300 slow connections; ` +
    `server RSS ${VmRSS}, peak ${VmHWM}, ${Threads} threads`);
  assert.equal(reply.status, 200);

  await new Promise((r) => setTimeout(r, 10500 - (Date.now() - started)));
  for (let i = 0; i < 30 && slow.some((sock) => sock.closedAt === null); i++) {
    await new Promise((r) => setTimeout(r, 100));
  }
  clearInterval(drip);
  const left = slow.filter((sock) => sock.closedAt === null).length;
  assert.equal(left, 0, `${left} slow connections are still open after the head's deadline`);
  const unanswered = slow.filter((sock) => !sock.received.startsWith('HTTP/1.1 408 ')).length;
  assert.equal(unanswered, 0, `${unanswered} slow connections were closed without a 408`);
});
