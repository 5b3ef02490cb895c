import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createDatabase, secrets, startServer } from '../support/server.mjs';
import { launch } from './browser.mjs';

let server;
let browser;
before(async () => {
  server = await startServer({ database: createDatabase('e2e_login') });
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

async function logIn(page, password) {
  await page.goto(`${server.url}/login`);
  await page.getByLabel('User name').fill('admin');
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Log in' }).click();
}

test('logging in lands on the teachers page with the session cookie, logging out ends it', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await logIn(page, secrets.SOLVIA_ADMIN_PASSWORD);
  await page.waitForURL(`${server.url}/teachers`);
  const cookies = await context.cookies();
  const session = cookies.find((c) => c.name === 'login-session');
  assert.ok(session, 'the login-session cookie is set');
  assert.equal(session.httpOnly, true);

  await page.goto(`${server.url}/`);
  assert.equal(new URL(page.url()).pathname, '/');
  await page.getByRole('heading', { name: 'Dashboard' }).waitFor();

  const protectedPost = () => page.request.post(`${server.url}/teachers/import`, { maxRedirects: 0 });
  assert.notEqual((await protectedPost()).status(), 307);
  await page.goto(`${server.url}/logout`);
  const after = await protectedPost();
  assert.equal(after.status(), 307);
  assert.equal(after.headers().location, '/login');
  await page.goto(`${server.url}/`);
  assert.equal(new URL(page.url()).pathname, '/login');
  await context.close();
});

test('a wrong password shows the error on the login page', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await logIn(page, 'not-the-password');
  await page.getByRole('alert').waitFor();
  assert.equal(await page.getByRole('alert').textContent(), 'Authentication failed!');
  assert.equal(new URL(page.url()).pathname, '/login');
  assert.ok(!(await context.cookies()).some((c) => c.name === 'login-session'));
  await context.close();
});
