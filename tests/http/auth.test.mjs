import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createDatabase, get, rawRequest, secrets, startServer } from '../support/server.mjs';
import { makeCookie, makeToken, now, validToken } from '../support/tokens.mjs';

let s;
before(async () => { s = await startServer({ database: createDatabase('http_auth') }); });
after(async () => { await s.stop(); });

const login = (body, target = '/login', headers = {}) => get(s, target, {
  method: 'POST',
  headers: { 'Content-Type': 'application/x-www-form-urlencoded', ...headers },
  body,
});
const withCookie = (cookie, target = '/', init = {}) => get(s, target, { ...init, headers: { Cookie: cookie } });

test('a good login sets the session cookie and redirects to /teachers', async () => {
  const r = await login(`username=admin&password=${secrets.SOLVIA_ADMIN_PASSWORD}`, '/login?username=intruder');
  assert.equal(r.status, 303);
  assert.equal(r.headers.get('location'), '/teachers');
  assert.equal(await r.text(), '<a href="/teachers">See Other</a>.\n\n');
  const cookie = r.headers.get('set-cookie');
  assert.match(cookie, /^login-session=[A-Za-z0-9_=-]+; /);
  for (const attr of ['Path=/', 'Max-Age=2592000', 'HttpOnly', 'SameSite=Lax']) assert.ok(cookie.includes(attr), cookie);
  assert.match(cookie, /Expires=[A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT/);
  assert.doesNotMatch(cookie, /Secure|Domain/);

  const pair = cookie.split(';')[0];
  const value = Buffer.from(pair.split('=').slice(1).join('='), 'base64url').toString('latin1');
  const [, encoded] = value.split('|');
  const token = JSON.parse(Buffer.from(encoded, 'base64url').toString()).token;
  const [head, claims] = token.split('.').slice(0, 2).map((p) => JSON.parse(Buffer.from(p, 'base64url')));
  assert.deepEqual(head, { alg: 'HS256', typ: 'JWT' });
  assert.equal(claims.admin, true);
  assert.equal(claims.name, 'admin');
  assert.ok(Math.abs(claims.exp - (now() + 86400)) <= 5, `exp ${claims.exp}`);

  const page = await withCookie(pair, '/nothing-here');
  assert.equal(page.status, 404);
});

test('failed logins answer 401 with the login page, issue nothing and never log the password', async () => {
  const before = s.stderr.length;
  for (const body of ['username=Admin&password=' + secrets.SOLVIA_ADMIN_PASSWORD, 'username=admin&password=wrong', '']) {
    const r = await login(body);
    assert.equal(r.status, 401, body);
    assert.equal(r.headers.get('set-cookie'), null);
    assert.match(await r.text(), /Authentication failed!/);
  }
  const log = s.stderr.slice(before);
  assert.match(log, /Admin admin\n/);
  assert.ok(!log.includes(secrets.SOLVIA_ADMIN_PASSWORD));
});

test('GET renders the login page, other methods get an empty 200', async () => {
  const page = await get(s, '/login');
  assert.equal(page.status, 200);
  assert.match(page.headers.get('content-type'), /^text\/html; charset=utf-8/);
  assert.match(await page.text(), /<form[^>]+action="\/login"/);
  const put = await get(s, '/login', { method: 'PUT' });
  assert.equal(put.status, 200);
  assert.equal(await put.text(), '');
});

test('logout empties the token; the next protected request goes to /login', async () => {
  const r = await withCookie(makeCookie({ token: validToken() }), '/logout');
  assert.equal(r.status, 303);
  assert.equal(r.headers.get('location'), '/');
  assert.equal(await r.text(), '<a href="/">See Other</a>.\n\n');
  const after = await withCookie(r.headers.get('set-cookie').split(';')[0], '/classes/import', { method: 'POST' });
  assert.equal(after.status, 307);
  assert.equal(after.headers.get('location'), '/login');

  const post = await withCookie('', '/logout', { method: 'POST' });
  assert.equal(post.status, 303);
  assert.equal(await post.text(), '');

  const tampered = await withCookie(makeCookie({ token: 'x' }, { key: 'another key' }), '/logout');
  assert.equal(tampered.status, 500);
  assert.equal(tampered.headers.get('x-content-type-options'), 'nosniff');
});

test('protected routes refuse every missing or bad token with 307 to /login', async () => {
  const t = now();
  const cases = {
    'no cookie': '',
    'empty token': makeCookie({ token: '' }),
    'another key': makeCookie({ token: makeToken({ admin: true, exp: t + 3600 }, { key: 'other' }) }),
    expired: makeCookie({ token: makeToken({ admin: true, exp: t - 10 }) }),
    'nbf in the future': makeCookie({ token: makeToken({ admin: true, exp: t + 3600, nbf: t + 600 }) }),
    'iat in the future': makeCookie({ token: makeToken({ admin: true, exp: t + 3600, iat: t + 600 }) }),
    HS512: makeCookie({ token: makeToken({ admin: true, exp: t + 3600 }, { alg: 'HS512' }) }),
    none: makeCookie({ token: makeToken({ admin: true, exp: t + 3600 }, { alg: 'none' }) }),
    'tampered cookie': makeCookie({ token: validToken() }).replace(/.$/, (c) => (c === 'A' ? 'B' : 'A')),
    'cookie older than 30 days': makeCookie({ token: validToken() }, { stamp: t - 2592001 }),
  };
  for (const [name, cookie] of Object.entries(cases)) {
    const r = await withCookie(cookie, '/classes/import', { method: 'POST' });
    assert.equal(r.status, 307, name);
    assert.equal(r.headers.get('location'), '/login');
    assert.equal(await r.text(), '', name);
  }
  const accepted = await withCookie(makeCookie({ token: validToken() }), '/classes/import', { method: 'POST' });
  assert.notEqual(accepted.status, 307);
});

test('unclean paths are answered 301 to the cleaned path with no body', async () => {
  const cases = [['//teachers', '/teachers'], ['/a/./b/../c?x=1', '/a/c?x=1'], ['/teachers//', '/teachers/']];
  for (const [target, location] of cases) {
    const raw = await rawRequest(s.port, `GET ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
    assert.match(raw, /^HTTP\/1\.1 301/, target);
    assert.match(raw, new RegExp(`\r\nLocation: ${location.replace(/[?.]/g, '\\$&')}\r\n`, 'i'), target);
    assert.match(raw, /\r\n\r\n$/, target);
  }
});

test('list pages take any method; a trailing slash or another method falls through to the files', async () => {
  const cookie = makeCookie({ token: validToken() });
  for (const [method, target, status] of [
    ['GET', '/teachers', 200], ['POST', '/subjects', 200], ['DELETE', '/classes', 200],
    ['GET', '/teachers/', 404], ['PUT', '/classes/1/delete', 404], ['PUT', '/teachers/import', 404],
  ]) {
    const r = await withCookie(cookie, target, { method });
    assert.equal(r.status, status, `${method} ${target}`);
    if (status === 404) assert.match(await r.text(), /^404 page not found/);
  }
});
