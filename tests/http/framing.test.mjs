// Requests that cannot be framed safely, or whose head is too large, get an answer and a closed
// connection, and nothing that follows them on the connection runs; an upload without a token
// is refused from its head alone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { createDatabase, startServer, waitForLog } from '../support/server.mjs';

let s;
before(async () => { s = await startServer({ database: createDatabase('http_framing') }); });
after(async () => { await s.stop(); });

// Writes the bytes and collects everything until the server closes: { text, closed, ms }.
function exchange(text, { endAfterMs = 5000 } = {}) {
  return new Promise((resolve) => {
    const started = Date.now();
    const socket = net.connect(s.port, '127.0.0.1');
    let data = '';
    const timer = setTimeout(() => { socket.destroy(); resolve({ text: data, closed: false }); }, endAfterMs);
    socket.on('data', (d) => { data += d; });
    socket.on('error', () => {});
    socket.on('close', () => { clearTimeout(timer); resolve({ text: data, closed: true, ms: Date.now() - started }); });
    socket.write(text);
  });
}

// The request log with every line of the requests answered so far. A line is written after its
// reply, and lines reach us in order, so once the line of a request sent now has come, nothing
// from an earlier connection (a smuggled request that ran, say) is still on its way.
let markers = 0;
async function logSoFar() {
  const marker = `/log-marker-${++markers}`;
  const reply = await exchange(`GET ${marker} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
  assert.ok(reply.text.startsWith('HTTP/1.1 '), marker);
  for (let i = 0; i < 250 && !s.requestLog().some((l) => l.includes(marker)); i++) {
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.ok(s.requestLog().some((l) => l.includes(marker)), `${marker} is logged`);
  return s.requestLog();
}

const statuses = (text) => [...text.matchAll(/^HTTP\/1\.\d (\d{3})/gm)].map((m) => Number(m[1]));

test('a body framed by anything but a final chunked is 400, and its bytes never run', async () => {
  const smuggled = 'GET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n';
  for (const coding of ['gzip', 'identity', 'chunked, identity', 'xchunked', 'chunked, chunked']) {
    const before = s.requestLog().length;
    const reply = await exchange(
      `POST /login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: ${coding}\r\n\r\n${smuggled}`);
    assert.deepEqual(statuses(reply.text), [400], coding);
    assert.ok(reply.closed, coding);
    assert.ok(!(await logSoFar()).slice(before).some((l) => l.includes('/smuggled')), coding);
  }
  // A final chunked is the one framing taken.
  const chunked = await exchange(
    'POST /nothing.css HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n1\r\nx\r\n0\r\n\r\n');
  assert.deepEqual(statuses(chunked.text), [404]);
});

test('HTTP/1.1 needs exactly one Host', async () => {
  for (const head of ['GET /style.css HTTP/1.1\r\n', 'GET /style.css HTTP/1.1\r\nHost: a\r\nHost: b\r\n']) {
    const reply = await exchange(`${head}\r\nGET /after HTTP/1.1\r\nHost: x\r\n\r\n`);
    assert.deepEqual(statuses(reply.text), [400], head);
    assert.ok(reply.closed);
  }
  const old = await exchange('GET /nothing.css HTTP/1.0\r\n\r\n');
  assert.deepEqual(statuses(old.text), [404]);
});

test('a large header is served up to the head limit and 431 beyond it, never silence', async () => {
  const cases = [
    { size: 65534, status: 307 },
    { size: 70000, status: 307 },
    { size: 1000000, status: 307 },
    { size: 1100000, status: 431 },
  ];
  for (const { size, status } of cases) {
    for (const field of ['Cookie: login-session=', 'X-Long-Name-']) {
      const head = field.startsWith('Cookie')
        ? `Cookie: login-session=${'a'.repeat(size)}`
        : `X-${'n'.repeat(size)}: 1`;
      const reply = await exchange(`GET /teachers HTTP/1.1\r\nHost: x\r\n${head}\r\nConnection: close\r\n\r\n`);
      assert.deepEqual(statuses(reply.text), [status], `${field} ${size}`);
      if (status === 307) assert.match(reply.text, /\r\nLocation: \/login\r\n/);
    }
  }
});

test('without a token an upload gets its 307 before a byte of its body is sent', async () => {
  const before = s.requestLog().length;
  const reply = await new Promise((resolve) => {
    const socket = net.connect(s.port, '127.0.0.1');
    let data = '';
    socket.on('data', (d) => {
      data += d;
      if (data.includes('\r\n\r\n')) { socket.destroy(); resolve(data); }
    });
    socket.write('POST /classes/import HTTP/1.1\r\nHost: x\r\n' +
      'Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 104857600\r\n\r\n');
  });
  assert.deepEqual(statuses(reply), [307]);
  assert.match(reply, /\r\nLocation: \/login\r\n/);
  assert.match(reply, /\r\nConnection: close\r\n/);
  const lines = (await waitForLog(s, before + 1)).slice(before);
  assert.match(lines[0], /"POST \/classes\/import HTTP\/1\.1" 307 0$/);
});

test('a chunk line or chunk end in a bare LF is 400 at once, and its bytes never run', async () => {
  const head = 'POST /nothing.css HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n';
  const smuggled = 'GET /smuggled HTTP/1.1\n\n';
  for (const body of [
    '5\nhello\n0\n\n',
    '5;name=value\nhello\r\n0\r\n\r\n',
    '5\r\nhello\n0\n\n',
    '5\r\nhello\r\n0\n\n',
  ]) {
    const before = s.requestLog().length;
    const reply = await exchange(head + body + smuggled);
    assert.deepEqual(statuses(reply.text), [400], JSON.stringify(body));
    assert.ok(reply.closed && reply.ms < 2000, `${JSON.stringify(body)}: closed after ${reply.ms} ms`);
    assert.ok(!(await logSoFar()).slice(before).some((l) => l.includes('/smuggled')));
  }
  // Chunks that arrive a piece at a time are taken as they come.
  const pieces = ['POST /nothing.css HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n',
    '3\r', '\nabc\r\n', '2;x=y\r\nde', '\r\n0\r\n', '\r\n'];
  const reply = await new Promise((resolve) => {
    const socket = net.connect(s.port, '127.0.0.1');
    let data = '';
    socket.on('data', (d) => { data += d; });
    socket.on('close', () => resolve(data));
    pieces.forEach((piece, i) => setTimeout(() => socket.write(piece), i * 30));
  });
  assert.deepEqual(statuses(reply), [404]);
});

test('a head or a body that stalls past its deadline is answered 408, then closed', async () => {
  // The deadlines: 10 s for the head from its first byte, 30 s without progress on the body.
  const [head, body, chunked] = await Promise.all([
    exchange('GET /style.css HTTP/1.1\r\nHost: x\r\n', { endAfterMs: 20000 }),
    exchange('POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nusername=a', { endAfterMs: 40000 }),
    exchange('POST /login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n', { endAfterMs: 40000 }),
  ]);
  for (const [name, reply, ms] of [['head', head, 10000], ['body', body, 30000], ['chunked body', chunked, 30000]]) {
    assert.ok(reply.closed, `${name}: still open`);
    assert.deepEqual(statuses(reply.text), [408], `${name}: ${JSON.stringify(reply.text)}`);
    assert.match(reply.text, /\r\nConnection: close\r\n/);
    assert.ok(reply.ms >= ms - 100 && reply.ms < ms + 3000, `${name}: answered after ${reply.ms} ms`);
  }
});
