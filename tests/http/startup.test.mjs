import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import {
  createDatabase, freePort, runToExit, secrets, sql, startServer,
} from '../support/server.mjs';

const stamp = /^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} /;
const messages = (stderr) => stderr.split('\n').filter((l) => l).map((l) => {
  assert.match(l, stamp);
  return l.replace(stamp, '');
});
const tables = (db) => sql(`SELECT table_name FROM information_schema.tables WHERE table_schema = '${db}'`).length;

test('default start-up logs its steps in order and creates the schema once', async () => {
  const database = createDatabase('http_startup_default');
  const s = await startServer({ database, env: { SOLVIA_LOG_LEVEL: '0' } });
  await s.stop();
  assert.deepEqual(messages(s.stderr).slice(0, 3),
    ['Starting solvia...', 'Automigrating...', `solvia is listening to port ${s.port}...`]);
  // 14 of the records and their links, 8 of the timetable's week, 5 of the school year, its
  // calendar feeds and covers.
  assert.equal(tables('http_startup_default'), 27);

  const again = await startServer({ database, env: { SOLVIA_LOG_LEVEL: '0' } });
  await again.stop();
  assert.equal(tables('http_startup_default'), 27);
});

test('reset with migration leaves every table empty, join tables included', async () => {
  const database = createDatabase('http_startup_reset');
  const first = await startServer({ database });
  await first.stop();
  sql("INSERT INTO teachers (name) VALUES ('Ada'); INSERT INTO teacher_classes VALUES (1, 2);", 'http_startup_reset');
  const s = await startServer({ database, env: { SOLVIA_RESET_ON_BOOT: 'true', SOLVIA_REGENERATE_ON_BOOT: 'true', SOLVIA_LOG_LEVEL: '0' } });
  await s.stop();
  assert.deepEqual(messages(s.stderr).slice(0, 4),
    ['Starting solvia...', 'Resetting the DB...', 'Automigrating...', 'Regenerate relations...']);
  assert.deepEqual(sql('SELECT COUNT(*) FROM teachers', 'http_startup_reset'), [['0']]);
  assert.deepEqual(sql('SELECT COUNT(*) FROM teacher_classes', 'http_startup_reset'), [['0']]);
});

test('reset without migration drops the entity tables and still serves', async () => {
  const database = createDatabase('http_startup_reset_only');
  await (await startServer({ database })).stop();
  const s = await startServer({ database, env: { SOLVIA_RESET_ON_BOOT: 'true', SOLVIA_AUTO_MIGRATE_ON_BOOT: 'false' } });
  await s.stop();
  assert.equal(tables('http_startup_reset_only'), 3);
});

test('settings that cannot be read stop start-up with status 2 and name the variable only', async () => {
  const cases = [
    { drop: 'SOLVIA_ADMIN_PASSWORD', name: 'SOLVIA_ADMIN_PASSWORD' },
    { drop: 'SOLVIA_TOKEN_SIGNING_KEY', name: 'SOLVIA_TOKEN_SIGNING_KEY' },
    { set: { SOLVIA_RESET_ON_BOOT: 'maybe' }, name: 'SOLVIA_RESET_ON_BOOT' },
    { set: { SOLVIA_DB_CONNECTION: 'postgres://nobody' }, name: 'SOLVIA_DB_CONNECTION' },
  ];
  for (const c of cases) {
    const env = { ...secrets, ...(c.set || {}) };
    if (c.drop) delete env[c.drop];
    const { code, stderr } = await runToExit({ env });
    assert.equal(code, 2, `${c.name}: ${stderr}`);
    assert.match(stderr, new RegExp(c.name));
    for (const value of Object.values(secrets)) assert.ok(!stderr.includes(value), stderr);
  }
});

test('a database that does not answer stops start-up with a message', async () => {
  const port = await freePort();
  const { code, stderr } = await runToExit({
    env: { ...secrets, SOLVIA_DB_CONNECTION: `mysql://root@127.0.0.1:${port}/nothing` },
  });
  assert.notEqual(code, 0);
  assert.match(stderr, /Starting solvia\.\.\.\n.*Cannot open the database: .*127\.0\.0\.1/s);
});

test('a port already taken is reported after the listening line', async () => {
  const database = createDatabase('http_startup_port');
  const blocker = net.createServer();
  await new Promise((r) => blocker.listen(0, '127.0.0.1', r));
  const { port } = blocker.address();
  const { code, stderr } = await runToExit({
    env: { ...secrets, SOLVIA_DB_CONNECTION: database, SOLVIA_LISTEN_ADDR: `127.0.0.1:${port}`, SOLVIA_LOG_LEVEL: '0' },
  });
  blocker.close();
  assert.notEqual(code, 0);
  const lines = messages(stderr);
  assert.equal(lines[lines.length - 2], `solvia is listening to port ${port}...`);
  assert.match(lines[lines.length - 1], /Serving failed: .*/);
});
