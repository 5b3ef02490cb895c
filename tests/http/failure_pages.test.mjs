// A browser navigation that fails gets a page in the layout that says what went wrong in plain
// words, with the stack in the log only; every other request keeps the failure reply as it was.
// Failure replies cost no memory that stays.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createDatabase, repoRoot, startServer } from '../support/server.mjs';
import { cookie } from '../support/pages.mjs';
import { assertFailure } from '../support/replies.mjs';

let s;
let broken;
let brokenCwd;
before(async () => {
  s = await startServer({ database: createDatabase('http_failure_pages') });
  // A server whose class list cannot render, for a failure that is not a missing record.
  brokenCwd = fs.mkdtempSync(path.join(os.tmpdir(), 'solvia-broken-'));
  fs.cpSync(path.join(repoRoot, 'templates'), path.join(brokenCwd, 'templates'), { recursive: true });
  fs.writeFileSync(path.join(brokenCwd, 'templates/classes.tpl'), '{{define "content"}}{{index .Classes 5}}{{end}}');
  broken = await startServer({ database: createDatabase('http_failure_pages_broken'), cwd: brokenCwd });
});
after(async () => {
  await s?.stop();
  await broken?.stop();
  fs.rmSync(brokenCwd, { recursive: true, force: true });
});

// What a browser sends when a person opens an address, and what the page scripts' fetch sends.
const navigation = {
  Accept: 'text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8',
  'Sec-Fetch-Mode': 'navigate',
};
const script = { Accept: '*/*', 'Sec-Fetch-Mode': 'cors' };

// A request through node's own client, which adds no header of its own: { status, headers, body }.
function request(server, target, headers = {}, { method = 'GET', body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: server.port, path: target, method,
      headers: { Cookie: cookie(), ...headers } }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: text }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

// The fetch-like reply assertFailure reads.
const asReply = (r) => ({
  status: r.status,
  headers: { get: (name) => r.headers[name.toLowerCase()] ?? null },
  text: async () => r.body,
});

function assertPage(r, status, message, back) {
  assert.equal(r.status, status, r.body.slice(0, 300));
  assert.equal(r.headers['content-type'], 'text/html; charset=utf-8');
  assert.match(r.body, /<nav aria-label="Main">/, 'the page is in the layout');
  assert.ok(r.body.includes(`<h1 id="failure-title">${message}</h1>`), r.body);
  assert.ok(r.body.includes(`href="${back}"`), `links back to ${back}`);
  for (const leak of ['STACKTRACE', 'PANIC', '.cpp', '.h:', '0# ']) assert.ok(!r.body.includes(leak), leak);
}

const rss = (pid) => Number(/VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
const mb = (bytes) => (bytes / 2 ** 20).toFixed(1);

// A sanitizer's allocator keeps freed memory in quarantine: its RSS says nothing of the server's.
const sanitized = (pid) => fs.readFileSync(`/proc/${pid}/maps`, 'utf8').includes('libasan');

// First, so that no failure has been described before it.
test('a thousand failure replies leave the memory where the first one put it', async (t) => {
  if (sanitized(s.pid)) return t.skip('memory is not measured under the address sanitizer');
  const fresh = rss(s.pid);
  const started = Date.now();
  await request(s, '/teachers/999', script);
  const firstMs = Date.now() - started;
  const warm = rss(s.pid);
  let done = 0;
  await Promise.all(Array.from({ length: 16 }, async () => {
    while (done < 1000) {
      done++;
      const r = await request(s, `/classes/${100000 + done}`, script);
      assert.equal(r.status, 500);
    }
  }));
  const last = rss(s.pid);
  console.log(`RSS ${mb(fresh)} MB before any failure, ${mb(warm)} MB after the first (${firstMs} ms), ` +
    `${mb(last)} MB after 1,000 more`);
  assert.ok(last - warm < 48 * 2 ** 20, `1,000 failure replies took RSS from ${mb(warm)} to ${mb(last)} MB`);
});

test('a missing or unreadable record, and an unknown address, are 404 pages with the way back', async () => {
  for (const [target, message, back] of [
    ['/classes/999', 'This class no longer exists.', '/classes'],
    ['/classes/abc', 'This class no longer exists.', '/classes'],
    ['/classes/999/update', 'This class no longer exists.', '/classes'],
    ['/teachers/999', 'This teacher no longer exists.', '/teachers'],
    ['/subjects/0', 'This subject no longer exists.', '/subjects'],
    ['/activities/999/update', 'This activity no longer exists.', '/activities'],
    ['/print/teachers/999', 'This teacher no longer exists.', '/teachers'],
    ['/no/such/page', 'This page does not exist.', '/'],
    ['/import/existing/nothing', 'This page does not exist.', '/'],
  ]) {
    const logFrom = s.stderr.length;
    const r = await request(s, target, navigation);
    assertPage(r, 404, message, back);
    if (message.includes('no longer')) {
      for (let i = 0; i < 50 && !s.stderr.slice(logFrom).includes('== STACKTRACE =='); i++) {
        await new Promise((done) => setTimeout(done, 20));
      }
      assert.match(s.stderr.slice(logFrom), /PANIC: record not found\n\n== STACKTRACE ==\n 0# /, 'the stack is logged');
    }
  }
  // A form sent without script is a navigation too.
  const posted = await request(s, '/classes/999/update', { ...navigation, 'Content-Type': 'application/x-www-form-urlencoded' },
    { method: 'POST', body: 'name=1A' });
  assertPage(posted, 404, 'This class no longer exists.', '/classes');
});

test('any other failure of a navigation is a 500 page without the stack', async () => {
  const r = await request(broken, '/classes', navigation);
  assertPage(r, 500, 'This page could not be completed.', '/classes');
});

test('requests that are not navigations keep the failure reply and the plain 404', async () => {
  const shapes = [{}, script, { Accept: 'application/json' }, { ...navigation, 'Sec-Fetch-Mode': 'cors' },
    { Accept: 'text/html;q=0' }];
  const bodies = [];
  for (const headers of shapes) {
    const logFrom = s.stderr.length;
    const r = await request(s, '/classes/999', headers);
    bodies.push(await assertFailure(s, asReply(r), 'record not found', logFrom));
    const unknown = await request(s, '/no/such/page', headers);
    assert.deepEqual([unknown.status, unknown.headers['content-type'], unknown.body],
      [404, 'text/plain; charset=utf-8', '404 page not found\n']);
    const kind = await request(s, '/import/existing/nothing', headers);
    assert.deepEqual([kind.status, kind.body], [404, '404 page not found\n']);
  }
  assert.equal(new Set(bodies).size, 1, 'every such request gets the same failure reply');
  const logFrom = broken.stderr.length;
  const failing = await request(broken, '/classes', script);
  await assertFailure(broken, asReply(failing), /^PANIC: /, logFrom);
});

test('the favicon is served', async () => {
  const r = await request(s, '/favicon.ico');
  assert.equal(r.status, 200);
  assert.equal(r.headers['content-type'], 'image/x-icon');
});
