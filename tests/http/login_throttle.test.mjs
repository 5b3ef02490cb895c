import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createDatabase, get, secrets, startServer } from '../support/server.mjs';

// The client addresses are told by X-Forwarded-For, which the server takes from a peer on this
// machine (a local proxy) only.
let s;
before(async () => { s = await startServer({ database: createDatabase('http_login_throttle') }); });
after(async () => { await s.stop(); });

const login = (from, username, password) => get(s, '/login', {
  method: 'POST',
  headers: { 'Content-Type': 'application/x-www-form-urlencoded', 'X-Forwarded-For': `198.51.100.7, ${from}` },
  body: new URLSearchParams({ username, password }).toString(),
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const refusals = () => s.stderr.split('\n').filter((l) => l.includes('login refused')).map((l) => l.replace(/^\S+ \S+ /, ''));

test('an address waits longer after each failure past five; attempts in the wait are refused unjudged, logged once', async () => {
  const from = '203.0.113.1';
  for (let n = 1; n <= 6; n++) {
    const r = await login(from, `guess${n}`, 'wrong');
    assert.equal(r.status, 401, `failure ${n}`);
  }
  for (const password of ['wrong', secrets.SOLVIA_ADMIN_PASSWORD]) {
    const r = await login(from, 'admin', password);
    assert.equal(r.status, 429);
    assert.equal(r.headers.get('retry-after'), '1');
    assert.equal(r.headers.get('set-cookie'), null);
    assert.match(await r.text(), /Too many failed logins; try again in 1 seconds\./);
  }
  assert.deepEqual(refusals(), ['login refused for address 203.0.113.1: too many failed logins, next try in 1 s']);
  assert.equal((await login('203.0.113.2', 'guess1', 'wrong')).status, 401, 'another address is not held');

  await sleep(1100);
  assert.equal((await login(from, 'guess7', 'wrong')).status, 401);
  const r = await login(from, 'admin', secrets.SOLVIA_ADMIN_PASSWORD);
  assert.equal(r.status, 429);
  assert.equal(r.headers.get('retry-after'), '2');
  assert.equal(refusals().length, 2);
});

test('guesses at a name from many addresses hold the name, but not where it logged in before', async () => {
  const home = '192.0.2.50';
  assert.equal((await login(home, 'admin', secrets.SOLVIA_ADMIN_PASSWORD)).status, 303);
  for (let n = 1; n <= 11; n++) assert.equal((await login(`192.0.2.${n}`, 'admin', 'wrong')).status, 401, `failure ${n}`);
  const held = await login('192.0.2.99', 'admin', secrets.SOLVIA_ADMIN_PASSWORD);
  assert.equal(held.status, 429);
  assert.equal(held.headers.get('retry-after'), '1');
  assert.equal((await login('192.0.2.99', 'someone', 'wrong')).status, 401, 'other names are judged');
  assert.equal((await login(home, 'admin', secrets.SOLVIA_ADMIN_PASSWORD)).status, 303, 'the administrator gets in');
  assert.ok(refusals().includes('login refused for user name admin: too many failed logins, next try in 1 s'));
});
