// What every browser test does: log in, check a page with axe-core, save screenshots.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { createDatabase, repoRoot, secrets, sql, startServer } from '../support/server.mjs';
import { launch } from './browser.mjs';

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
export const screenshotDir = path.join(repoRoot, 'build/screenshots');

export async function logIn(page, server) {
  await page.goto(`${server.url}/login`);
  await page.getByLabel('User name').fill('admin');
  await page.getByLabel('Password').fill(secrets.SOLVIA_ADMIN_PASSWORD);
  await page.getByRole('button', { name: 'Log in' }).click();
  await page.waitForURL(`${server.url}/teachers`);
}

// Fails on any serious or critical accessibility violation of the page as it stands.
export async function assertAccessible(page) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  const describe = (v) => `${v.id} (${v.impact}): ${v.help}\n  ${v.nodes.map((n) => n.target.join(' ')).join('\n  ')}`;
  assert.deepEqual(bad.map(describe), [], `axe on ${page.url()}`);
}

// Saves the page at desktop and phone width as build/screenshots/<name>-{1280,390}.png, and
// returns the page's scroll width on the phone (wider than 390 means the page scrolls sideways).
export async function screenshots(page, name) {
  fs.mkdirSync(screenshotDir, { recursive: true });
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.screenshot({ path: path.join(screenshotDir, `${name}-1280.png`), fullPage: true });
  await page.setViewportSize({ width: 390, height: 844 });
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  await page.screenshot({ path: path.join(screenshotDir, `${name}-390.png`), fullPage: true });
  await page.setViewportSize({ width: 1280, height: 800 });
  return width;
}

// Both widths, axe-core, and no sideways scrolling on the phone.
export async function review(page, name) {
  await assertAccessible(page);
  assert.ok((await screenshots(page, name)) <= 390, `${name} scrolls sideways on a phone`);
}

// A server on a fresh database `name` (with `fixture` SQL run in it) and a browser page logged
// in to it; `close()` ends both.
export async function openSession(name, { fixture, env } = {}) {
  const server = await startServer({ database: createDatabase(name), env });
  if (fixture) sql(fixture, name);
  const browser = await launch();
  const context = await browser.newContext();
  const page = await context.newPage();
  await logIn(page, server);
  return {
    server, browser, context, page,
    rows: (query) => sql(query, name),
    go: (target) => page.goto(`${server.url}${target}`),
    async close() {
      await browser.close();
      await server.stop();
    },
  };
}
