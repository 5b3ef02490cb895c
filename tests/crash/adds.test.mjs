// The server killed outright again and again while clients add activities, then started again:
// every stored activity is whole (its name, class and subject set), none half-made.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { createDatabase, get, sql, startServer } from '../support/server.mjs';
import { cookie } from '../support/pages.mjs';

const database = 'crash_adds';
const rows = (query) => sql(query, database);
const count = () => Number(rows('SELECT COUNT(*) FROM activities')[0][0]);

let s;
after(async () => { await s?.stop(); });

async function addUntilKilled(clients) {
  let sent = 0;
  let stop = false;
  const loops = Array.from({ length: clients }, async (_, c) => {
    while (!stop) {
      sent++;
      const body = new URLSearchParams({ teacher_id: String(1 + (c % 2)), class_id: '1', subject_id: '1', Hours: '2', _duplicate: 'add' });
      const reply = await get(s, '/activities/add', {
        method: 'POST', body: body.toString(),
        headers: { Cookie: cookie(), 'Content-Type': 'application/x-www-form-urlencoded' },
      }).catch(() => null);
      if (!reply) return;
      await reply.arrayBuffer();
    }
  });
  // Some adds through first, however fast the build runs, then a moment at random.
  const from = count();
  while (count() < from + 10) await new Promise((r) => setTimeout(r, 20));
  await new Promise((r) => setTimeout(r, Math.random() * 300));
  process.kill(s.pid, 'SIGKILL');
  assert.equal((await s.exited).signal, 'SIGKILL');
  stop = true;
  await Promise.all(loops);
  return sent;
}

test('SIGKILL at random moments during activity adds leaves no half-made activity', { timeout: 240000 }, async (t) => {
  const connection = createDatabase(database);
  s = await startServer({ database: connection, env: { SOLVIA_LOG_LEVEL: '0' } });
  rows(`INSERT INTO teachers (name, surname, curr_hours, created_at, updated_at) VALUES ('T', 'One', 0, NOW(), NOW()), ('T', 'Two', 0, NOW(), NOW());
        INSERT INTO classes (name, created_at, updated_at) VALUES ('1A', NOW(), NOW());
        INSERT INTO subjects (name, created_at, updated_at) VALUES ('Maths', NOW(), NOW())`);
  let sent = 0;
  let kills = 0;
  for (; kills < 8 || count() < 200; kills++) {
    sent += await addUntilKilled(kills % 2 ? 16 : 1);
    s = await startServer({ database: connection, env: { SOLVIA_LOG_LEVEL: '0' } });
  }
  t.diagnostic(`${count()} activities stored of ${sent} adds sent, over ${kills} kills`);
  assert.deepEqual(rows("SELECT id, name FROM activities WHERE class_id = 0 OR subject_id = 0 OR teacher_id = 0 OR name = ''"), []);
  // The hours and links of each teacher are those of its stored activities.
  assert.deepEqual(rows(`SELECT t.id, t.curr_hours FROM teachers t ORDER BY t.id`),
    rows(`SELECT teacher_id, SUM(hours) FROM activities GROUP BY teacher_id ORDER BY teacher_id`));
  assert.deepEqual(rows('SELECT teacher_id, class_id FROM teacher_classes ORDER BY teacher_id'), [['1', '1'], ['2', '1']]);
  const page = await get(s, '/activities', { headers: { Cookie: cookie() } });
  assert.equal(page.status, 200);
});
