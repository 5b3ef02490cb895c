// What a person sees who opens the address of a record that is gone: a page in the layout that
// says so, with the way back, never a stack; and the page scripts still read the failure reply.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openSession, review } from './session.mjs';

let session;
before(async () => {
  session = await openSession('e2e_failure_page', {
    fixture: "INSERT INTO classes (id, name, coordinator_id, minuter_id) VALUES (1, '1A', 0, 0), (2, '2B', 0, 0)",
  });
});
after(async () => { await session?.close(); });

test('the address of a deleted class shows a 404 page in the layout that leads back to the classes', async () => {
  const { page, go, rows } = session;
  rows('UPDATE classes SET deleted_at = NOW() WHERE id = 2');
  const reply = await go('/classes/2');
  assert.equal(reply.status(), 404);
  assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), 'This class no longer exists.');
  assert.equal(await page.title(), 'Class not found · solvia');
  assert.ok(await page.getByRole('navigation', { name: 'Main' }).isVisible());
  const text = await page.locator('body').innerText();
  for (const leak of ['PANIC', 'STACKTRACE', '.cpp']) assert.ok(!text.includes(leak), leak);
  await review(page, 'failure-page-missing-class');

  await page.getByRole('link', { name: 'Back to the classes' }).click();
  await page.waitForURL(`${session.server.url}/classes`);
  assert.ok(await page.getByRole('link', { name: '1A' }).first().isVisible());

  const unknown = await go('/no/such/page');
  assert.equal(unknown.status(), 404);
  assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), 'This page does not exist.');

  // The favicon the browser asks for by itself is there.
  const icon = await page.request.get(`${session.server.url}/favicon.ico`);
  assert.equal(icon.status(), 200);
});

test('a script asking for a missing record still gets the failure reply', async () => {
  const { page, go } = session;
  await go('/classes');
  const reply = await page.evaluate(async () => {
    const r = await fetch('/classes/2', { credentials: 'same-origin', headers: { Accept: 'text/html' } });
    return { status: r.status, text: await r.text() };
  });
  assert.equal(reply.status, 500);
  assert.match(reply.text, /^PANIC: record not found\n\n== STACKTRACE ==\n/);
});
