import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createDatabase, get, rawRequest, repoRoot, startServer, waitForLog } from '../support/server.mjs';

let s;
let cwd;
before(async () => {
  cwd = fs.mkdtempSync(path.join(os.tmpdir(), 'solvia-static-'));
  fs.mkdirSync(path.join(cwd, 'dist/docs'), { recursive: true });
  fs.writeFileSync(path.join(cwd, 'dist/site.css'), 'body{}');
  fs.writeFileSync(path.join(cwd, 'dist/docs/index.html'), '<p>docs</p>');
  fs.writeFileSync(path.join(cwd, 'secret.txt'), 'outside');
  fs.symlinkSync(path.join(repoRoot, 'templates'), path.join(cwd, 'templates'));
  s = await startServer({ database: createDatabase('http_static'), cwd });
});
after(async () => {
  await s.stop();
  fs.rmSync(cwd, { recursive: true, force: true });
});

test('files under dist are served with their type, folders through index.html', async () => {
  const css = await get(s, '/site.css');
  assert.equal(css.status, 200);
  assert.match(css.headers.get('content-type'), /^text\/css/);
  assert.equal(await css.text(), 'body{}');
  const docs = await get(s, '/docs/');
  assert.equal(docs.status, 200);
  assert.equal(await docs.text(), '<p>docs</p>');
});

test('a missing file is 404 and nothing outside the folder is reachable', async () => {
  for (const target of ['/nothing.css', '/docs/none', '/%2e%2e/secret.txt']) {
    const r = await get(s, target);
    assert.equal(r.status, 404, target);
    assert.match(await r.text(), /^404 page not found\n?$/, target);
  }
  const raw = await rawRequest(s.port, 'GET /../secret.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
  assert.doesNotMatch(raw, /outside/);
});

test('every request gets its request-log line, quotes escaped', async () => {
  const before = s.requestLog().length;
  await rawRequest(s.port, 'GET /a"b HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
  await get(s, '/site.css');
  const lines = (await waitForLog(s, before + 2)).slice(before);
  assert.match(lines[0], /^127\.0\.0\.1 - - \[\d{2}\/[A-Z][a-z]{2}\/\d{4}:\d{2}:\d{2}:\d{2} [+-]\d{4}\] "GET \/a\\"b HTTP\/1\.1" 404 \d+$/);
  assert.match(lines[1], /"GET \/site\.css HTTP\/1\.1" 200 6$/);
});

test('a malformed request gets 400 and the server keeps serving', async () => {
  const raw = await rawRequest(s.port, 'NONSENSE\r\n\r\n');
  assert.match(raw, /^HTTP\/1\.1 400/);
  assert.equal((await get(s, '/site.css')).status, 200);
});
