import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import zlib from 'node:zlib';
import { createDatabase, sql, startServer } from '../support/server.mjs';
import { cookie } from '../support/pages.mjs';
import { seedSQL } from '../../bench/pages/seed.mjs';

let s;
before(async () => {
  s = await startServer({ database: createDatabase('http_compression') });
  sql(seedSQL({ teachers: 30, classes: 6, subjects: 5, activities: 120, issues: 5 }), 'http_compression');
});
after(() => s.stop());

// The reply as it came over the wire: fetch would take gzip apart on its own.
function raw(target, headers = {}, method = 'GET') {
  return new Promise((resolve, reject) => {
    const req = http.request({ port: s.port, host: '127.0.0.1', path: target, method,
      headers: { Cookie: cookie(), Accept: 'text/html', ...headers } }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

const pages = ['/', '/teachers', '/teachers/1', '/classes', '/subjects', '/activities', '/school/1',
  '/style.css', '/js/lists.js', '/js/import.js'];

test('pages and files are gzipped for clients that accept it, and decompress to the same bytes', async () => {
  for (const target of pages) {
    const plain = await raw(target);
    const packed = await raw(target, { 'Accept-Encoding': 'br;q=1.0, gzip;q=0.8, *;q=0.1' });
    assert.equal(plain.status, 200, target);
    assert.equal(packed.status, 200, target);
    assert.equal(plain.headers['content-encoding'], undefined, target);
    assert.equal(packed.headers['content-encoding'], 'gzip', target);
    assert.equal(packed.headers.vary, 'Accept-Encoding', target);
    assert.equal(plain.headers.vary, 'Accept-Encoding', target);
    assert.equal(Number(packed.headers['content-length']), packed.body.length, target);
    assert.ok(packed.body.length < plain.body.length / 2, `${target}: ${packed.body.length} of ${plain.body.length}`);
    assert.ok(zlib.gunzipSync(packed.body).equals(plain.body), target);
  }
});

test('a client that refuses gzip, or names no encoding, gets the bytes as they are', async () => {
  const plain = await raw('/activities');
  for (const accept of [undefined, 'gzip;q=0', 'identity;q=0', 'br, deflate', '*;q=0']) {
    const r = await raw('/activities', accept === undefined ? {} : { 'Accept-Encoding': accept });
    assert.equal(r.headers['content-encoding'], undefined, accept);
    assert.equal(r.headers.vary, 'Accept-Encoding', accept);
    assert.ok(r.body.equals(plain.body), accept);
  }
});

test('HEAD, small replies and compressed types are not compressed', async () => {
  const head = await raw('/activities', { 'Accept-Encoding': 'gzip' }, 'HEAD');
  assert.equal(head.status, 200);
  assert.equal(head.headers['content-encoding'], undefined);
  assert.equal(head.body.length, 0);
  for (const target of ['/favicon.ico', '/healthz', '/app.js']) {
    const r = await raw(target, { 'Accept-Encoding': 'gzip' });
    assert.equal(r.headers['content-encoding'], undefined, target);
    assert.equal(r.headers.vary, undefined, target);
  }
});

test('static files carry an ETag per encoding, are kept by the browser and answered 304 while unchanged', async () => {
  const plain = await raw('/style.css');
  const packed = await raw('/style.css', { 'Accept-Encoding': 'gzip' });
  for (const r of [plain, packed]) {
    assert.equal(r.headers['cache-control'], 'no-cache');
    assert.match(r.headers.etag, /^"[^"]+"$/);
  }
  assert.notEqual(plain.headers.etag, packed.headers.etag);
  const cases = [
    { headers: { 'If-None-Match': plain.headers.etag }, status: 304, etag: plain.headers.etag },
    { headers: { 'If-None-Match': `"other", W/${packed.headers.etag}`, 'Accept-Encoding': 'gzip' }, status: 304, etag: packed.headers.etag },
    { headers: { 'If-None-Match': plain.headers.etag, 'Accept-Encoding': 'gzip' }, status: 200, etag: packed.headers.etag },
    { headers: { 'If-None-Match': '"stale"', 'If-Modified-Since': plain.headers['last-modified'] }, status: 200, etag: plain.headers.etag },
    { headers: { 'If-Modified-Since': plain.headers['last-modified'] }, status: 304, etag: plain.headers.etag },
  ];
  for (const c of cases) {
    const r = await raw('/style.css', c.headers);
    assert.equal(r.status, c.status, JSON.stringify(c.headers));
    assert.equal(r.headers.etag, c.etag, JSON.stringify(c.headers));
    if (c.status === 304) assert.equal(r.body.length, 0);
  }
});
