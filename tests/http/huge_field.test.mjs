// A classes file with one 256 MiB field is refused at that field's line and column, nothing is
// stored, and the server's memory stays flat: the field is never held, and what the import took
// is given back when it ends. The bounds leave room for what the first failure reply on a worker
// thread keeps (the stack's symbols, some 50 MiB), a fifth of the field.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import { createDatabase, sql, startServer } from '../support/server.mjs';
import { makeCookie, validToken } from '../support/tokens.mjs';
import { assertFailure } from '../support/replies.mjs';

const database = 'http_huge_field';
let s;
before(async () => { s = await startServer({ database: createDatabase(database) }); });
after(async () => { await s.stop(); });

const mib = (pid, field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm')
  .exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

// Posts a classes file made of `head`, `size` bytes of 'x' written in pieces, then `tail`, as
// one multipart upload; the file is never held whole on this side either.
function streamUpload(head, size, tail) {
  const boundary = 'huge-field-boundary';
  const open = Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="classes_import"; ` +
    `filename="huge.csv"\r\nContent-Type: text/csv\r\n\r\n${head}`);
  const close = Buffer.from(`${tail}\r\n--${boundary}--\r\n`);
  const piece = Buffer.alloc(1 << 20, 'x');
  return new Promise((resolve, reject) => {
    const request = http.request({
      host: '127.0.0.1', port: s.port, path: '/classes/import', method: 'POST',
      headers: {
        Cookie: makeCookie({ token: validToken() }),
        'Content-Type': `multipart/form-data; boundary=${boundary}`,
        'Content-Length': open.length + size + close.length,
      },
    }, (reply) => {
      const chunks = [];
      reply.on('data', (c) => chunks.push(c));
      reply.on('end', () => resolve(new Response(Buffer.concat(chunks), {
        status: reply.statusCode, headers: reply.headers,
      })));
    });
    request.on('error', reject);
    request.write(open);
    let left = size;
    const pump = () => {
      while (left > 0) {
        const n = Math.min(left, piece.length);
        left -= n;
        if (!request.write(n === piece.length ? piece : piece.subarray(0, n))) return request.once('drain', pump);
      }
      request.end(close);
    };
    pump();
  });
}

test('a 256 MiB field is refused with its line and column while the server stays flat', async () => {
  // A small file first, so that what any import sets up once is already there.
  assert.equal((await streamUpload('NOME,NOTE\nW,', 10, '\n')).status, 303);
  sql('TRUNCATE classes', database);
  const before = { rss: mib(s.pid, 'VmRSS'), anon: mib(s.pid, 'RssAnon') };
  const peak = { ...before };
  const sampler = setInterval(() => {
    peak.rss = Math.max(peak.rss, mib(s.pid, 'VmRSS'));
    peak.anon = Math.max(peak.anon, mib(s.pid, 'RssAnon'));
  }, 20);

  const logFrom = s.stderr.length;
  const reply = await streamUpload('NOME,NOTE\nC1,', 256 << 20, '\nC2,y\n');
  clearInterval(sampler);
  await assertFailure(s, reply, 'line 2, column 3: field longer than 65536 bytes', logFrom);
  assert.equal(reply.headers.get('x-import-created'), '0');
  assert.equal(sql('SELECT COUNT(*) FROM classes', database)[0][0], '0');

  // The allocator hands freed pages back within a second or two.
  for (let i = 0; i < 30 && mib(s.pid, 'VmRSS') - before.rss >= 64; i++) {
    await new Promise((r) => setTimeout(r, 100));
  }
  const afterRss = mib(s.pid, 'VmRSS');
  const afterAnon = mib(s.pid, 'RssAnon');
  const f = (x) => `${x.toFixed(1)} MiB`;
  console.log(`resident: ${f(before.rss)} before, ${f(peak.rss)} at most, ${f(afterRss)} after; ` +
    `anonymous: ${f(before.anon)} before, ${f(peak.anon)} at most, ${f(afterAnon)} after`);
  assert.ok(afterRss - before.rss < 64, `resident memory grew by ${f(afterRss - before.rss)}`);
  assert.ok(peak.anon - before.anon < 64, `anonymous memory peaked ${f(peak.anon - before.anon)} higher`);
});
