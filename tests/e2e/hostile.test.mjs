// Markup in names and pages of other sites, as an attacker would use them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { freePort } from '../support/server.mjs';
import { openSession, screenshotDir } from './session.mjs';

const database = 'e2e_hostile';
const script = '<script>console.log("ran:script")</script>';
const image = '<img src=x onerror=console.log("ran:image")>';
const quote = (text) => `'${text.replace(/'/g, "''")}'`;
// A school small enough for FET to place in a moment, every name carrying markup.
const fixture = [
  `INSERT INTO teachers (id, created_at, updated_at, name, surname, username, password, email, telephone_number, hours, curr_hours, the_boss_id)
   VALUES (1, NOW(), NOW(), ${quote(script)}, ${quote(image)}, 'u1', 'p', 'e', '', 18, 0, 0),
          (2, NOW(), NOW(), 'Bea', ${quote(image)}, 'u2', 'p', 'e', '', 18, 0, 0)`,
  `INSERT INTO classes (id, created_at, updated_at, name, coordinator_id, minuter_id)
   VALUES (1, NOW(), NOW(), ${quote(`1A${script}`)}, 0, 0), (2, NOW(), NOW(), ${quote(`1B${image}`)}, 0, 0)`,
  `INSERT INTO subjects (id, created_at, updated_at, name, department_id, teacher_id)
   VALUES (1, NOW(), NOW(), ${quote(`Art${image}`)}, 0, 0), (2, NOW(), NOW(), ${quote(`Maths${script}`)}, 0, 0)`,
  `INSERT INTO activities (id, created_at, updated_at, name, class_id, teacher_id, subject_id, hours)
   VALUES (1, NOW(), NOW(), 'a1', 1, 1, 1, 2), (2, NOW(), NOW(), 'a2', 1, 2, 2, 2),
          (3, NOW(), NOW(), 'a3', 2, 1, 2, 2), (4, NOW(), NOW(), 'a4', 2, 2, 1, 2)`,
].join(';\n');

let session;
let varDir;
before(async () => {
  varDir = fs.mkdtempSync(path.join(os.tmpdir(), 'solvia-e2e-var-'));
  session = await openSession(database, { fixture, env: { SOLVIA_VAR_DIR: varDir } });
});
after(async () => {
  await session?.close();
  if (varDir) fs.rmSync(varDir, { recursive: true, force: true });
});

// What the page logged and which content-policy refusals the browser reported while `act` ran.
async function watch(page, act) {
  const messages = [];
  const listen = (m) => messages.push(m.text());
  page.on('console', listen);
  try {
    await act();
  } finally {
    page.off('console', listen);
  }
  return {
    ran: messages.filter((t) => t.startsWith('ran:')),
    refused: messages.filter((t) => /Content Security Policy/.test(t)),
  };
}

test('markup in names runs nowhere: not on our pages, not in the HTML FET writes', async () => {
  const { page, go, rows } = session;
  // Our own pages keep working under their policy: nothing of ours is refused by it.
  const ours = await watch(page, async () => {
    for (const target of ['/', '/teachers', '/teachers/1', '/teachers/add', '/classes', '/subjects/1', '/activities',
      '/activities/add', '/documents', '/print/teachers', '/timetable']) {
      const reply = await go(target);
      assert.match(reply.headers()['content-security-policy'], /script-src 'self'/, target);
    }
    await page.getByRole('button', { name: 'Generate' }).click();
    await page.getByRole('status').filter({ hasText: /Timetable generated/ }).waitFor({ timeout: 60000 });
  });
  assert.deepEqual(ours, { ran: [], refused: [] });

  // Every HTML file FET wrote, as the server lists them (the page links to FET's index).
  const pages = rows('SELECT name FROM timetable_files WHERE timetable_id = (SELECT MAX(id) FROM timetables)')
    .map(([name]) => name).filter((name) => name.endsWith('.html')).map((name) => `/timetable/files/${name}`);
  assert.ok(pages.length >= 5, pages.join(' '));
  let raw = 0;
  const theirs = await watch(page, async () => {
    for (const href of pages) {
      const reply = await go(href);
      assert.match(reply.headers()['content-security-policy'], /^sandbox;/, href);
      if ((await reply.text()).includes(script)) raw++;
    }
  });
  assert.ok(raw >= 1, 'FET wrote the names into its HTML as they stand');
  assert.deepEqual(theirs.ran, []);
  await page.screenshot({ path: path.join(screenshotDir, 'fet-html-sandboxed.png'), fullPage: true });
});

test('a page of another origin posting with the administrator\'s cookie is refused and stores nothing', async () => {
  const { page, server, rows } = session;
  const port = await freePort();
  const evil = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><title>Win a prize</title>
      <form id="subject" method="post" action="${server.url}/subjects/add"><input name="Name" value="Planted"><button>Add</button></form>
      <form id="link" method="post" action="${server.url}/teachers/2/subjects/add" enctype="text/plain">
        <input name='{"ids":["1"],"x":"' value='"}'><button>Link</button></form>`);
  });
  await new Promise((resolve) => evil.listen(port, '127.0.0.1', resolve));
  try {
    for (const form of ['subject', 'link']) {
      await page.goto(`http://127.0.0.1:${port}/`);
      const [reply] = await Promise.all([
        page.waitForResponse((r) => r.url().startsWith(server.url)),
        page.locator(`#${form} button`).click(),
      ]);
      assert.equal(reply.status(), 403, form);
    }
  } finally {
    evil.close();
  }
  assert.deepEqual(rows("SELECT COUNT(*) FROM subjects WHERE name = 'Planted'"), [['0']]);
  assert.deepEqual(rows('SELECT COUNT(*) FROM teacher_subjects WHERE teacher_id = 2'), [['0']]);
});
