// The server killed outright in the middle of a large teachers import, then started again: each
// stored teacher is whole (name, user name, e-mail address, password digest) and the stored rows
// are the first rows of the file, in order, with nothing after a gap.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { createDatabase, get, sql, startServer } from '../support/server.mjs';
import { cookie } from '../support/pages.mjs';
import { letters, salted } from '../support/credentials.mjs';

const database = 'crash_import';
const domain = 'crash.example';
const rows = 5000;
const count = () => Number(sql('SELECT COUNT(*) FROM teachers', database)[0][0]);

let s;
after(async () => { await s?.stop(); });

test('SIGKILL during a 5,000-row import leaves whole teachers, an in-order prefix of the file', { timeout: 120000 }, async (t) => {
  const connection = createDatabase(database);
  const env = { SOLVIA_DOMAIN: domain };
  s = await startServer({ database: connection, env });
  const people = Array.from({ length: rows }, (_, i) => [`n${letters(i)}`, `s${letters(i)}`]);
  const upload = new FormData();
  upload.append('teachers_import', new Blob([`NOME,COGNOME\n${people.map((p) => p.join(',')).join('\n')}\n`], { type: 'text/csv' }), 'big.csv');
  const reply = get(s, '/teachers/import', { method: 'POST', headers: { Cookie: cookie() }, body: upload }).catch((e) => e);

  while (count() < 100) await new Promise((r) => setTimeout(r, 5));
  process.kill(s.pid, 'SIGKILL');
  assert.equal((await s.exited).signal, 'SIGKILL');
  await reply;

  s = await startServer({ database: connection, env });
  const stored = sql('SELECT name, surname, username, password, email FROM teachers ORDER BY id', database);
  assert.ok(stored.length >= 100 && stored.length < rows, `${stored.length} rows stored`);
  const expected = people.slice(0, stored.length).map(([name, surname]) => {
    const username = `${name}.${surname}`;
    return [name, surname, username, salted(username), `${username}@${domain}`];
  });
  assert.deepEqual(stored, expected);
  t.diagnostic(`${stored.length} of ${rows} rows stored before the kill`);
  // The restarted server serves the list of what was stored.
  const page = await get(s, '/teachers', { headers: { Cookie: cookie() } });
  assert.equal(page.status, 200);
  assert.equal(count(), stored.length);
});
