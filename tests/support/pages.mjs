// What the page tests share: a signed-in request, a templates folder of the test's own whose
// pages print their page data as JSON, and reading the failure reply.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { get } from './server.mjs';
import { makeCookie, validToken } from './tokens.mjs';

export const cookie = () => makeCookie({ token: validToken() });

// A request with a valid session; `init` as for fetch.
export function send(s, target, init = {}) {
  return get(s, target, { ...init, headers: { Cookie: cookie(), ...(init.headers || {}) } });
}

// A working folder for the server whose templates print the whole page data of each page key as
// JSON (inside <script>, where the engine writes values as JSON). Returns its path.
export function dataTemplatesFolder(pageKeys) {
  const cwd = fs.mkdtempSync(path.join(os.tmpdir(), 'solvia-pages-'));
  fs.mkdirSync(path.join(cwd, 'templates/layout'), { recursive: true });
  fs.writeFileSync(path.join(cwd, 'templates/layout/base.tpl'), '{{define "base"}}{{template "content" .}}{{end}}');
  for (const key of pageKeys) {
    fs.writeFileSync(path.join(cwd, `templates/${key}.tpl`), `{{define "content"}}<script>${key}=\n{{.}}\n</script>{{end}}`);
  }
  return cwd;
}

// The page data that a page of dataTemplatesFolder printed, after checking that page key was used.
export async function pageData(reply, key) {
  const body = await reply.text();
  assert.equal(reply.status, 200, body.slice(0, 300));
  const m = /^<script>([a-z_]+)=\n(.*)\n<\/script>$/s.exec(body);
  assert.ok(m, body.slice(0, 300));
  assert.equal(m[1], key);
  return JSON.parse(m[2]);
}

// The message of a failure reply (its first line without "PANIC: ").
export async function failure(reply) {
  const body = await reply.text();
  assert.equal(reply.status, 500, body.slice(0, 300));
  assert.equal(reply.headers.get('content-type'), 'text/plain; charset=utf-8');
  const [first, blank, title] = body.split('\n', 3);
  assert.deepEqual([blank, title], ['', '== STACKTRACE =='], body.slice(0, 300));
  assert.match(first, /^PANIC: /);
  return first.slice('PANIC: '.length);
}
