// A 100 MiB classes file imports, and the server holds it in memory once: its peak resident
// memory grows by at most 2.5 times the file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createDatabase, get, sql, startServer } from '../support/server.mjs';
import { makeCookie, validToken } from '../support/tokens.mjs';

const database = 'http_large_upload';
let s;
before(async () => { s = await startServer({ database: createDatabase(database) }); });
after(async () => { await s.stop(); });

const kib = (pid, field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm')
  .exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);

test('a 100 MiB classes file imports with the file held in memory once', async () => {
  const rows = 3000;
  const wide = 'x'.repeat(Math.ceil((100 << 20) / rows));
  const text = `NOME,NOTE\n${Array.from({ length: rows }, (_, i) => `C${i},${wide}`).join('\n')}\n`;
  const form = new FormData();
  form.append('classes_import', new Blob([text], { type: 'text/csv' }), 'classes.csv');

  const before = kib(s.pid, 'VmHWM');
  const reply = await get(s, '/classes/import', {
    method: 'POST', headers: { Cookie: makeCookie({ token: validToken() }) }, body: form,
  });
  assert.equal(reply.status, 303, await reply.text());
  const grown = (kib(s.pid, 'VmHWM') - before) * 1024;
  console.log(`peak resident memory grew by ${(grown / 2 ** 20).toFixed(1)} MiB ` +
    `(${(grown / text.length).toFixed(2)} times the ${(text.length / 2 ** 20).toFixed(1)} MiB file)`);
  assert.ok(grown <= 2.5 * text.length, `grew by ${grown} bytes`);
  assert.equal(sql('SELECT COUNT(*) FROM classes', database)[0][0], String(rows));
});
