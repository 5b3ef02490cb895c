import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createDatabase, repoRoot, startServer } from '../support/server.mjs';
import { dataTemplatesFolder, failure, pageData, send } from '../support/pages.mjs';

// The server walks `root` on every request, so each test lays out the tree it needs there.
let s;
let cwd;
let connection;
let root;
const limit = 4096;
before(async () => {
  cwd = dataTemplatesFolder(['documents']);
  root = path.join(cwd, 'docs');
  connection = createDatabase('http_documents');
  s = await startServer({ database: connection, cwd, env: { SOLVIA_DOCUMENT_ROOT_DIR: root, SOLVIA_DOCUMENT_MAX_BYTES: String(limit) } });
});
after(async () => {
  await s.stop();
  fs.rmSync(cwd, { recursive: true, force: true });
});

// Lays out the tree: a text is a file, null a folder, { link } a symbolic link.
function layOut(tree) {
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(root);
  for (const [name, content] of Object.entries(tree)) {
    const at = path.join(root, name);
    fs.mkdirSync(path.dirname(at), { recursive: true });
    if (content === null) fs.mkdirSync(at, { recursive: true });
    else if (typeof content === 'object') fs.symlinkSync(content.link, at);
    else fs.writeFileSync(at, content);
  }
}
const documents = async () => (await pageData(await send(s, '/documents'), 'documents')).Documents;

test('the walk lists every description file depth first in byte order, and nothing else', async () => {
  const bad = 'name: [unclosed\n';
  layOut({
    'b/config.yaml': 'name: B\n',
    'a/config.yaml': 'name: A\ndescription: first\n',
    'a/z/config.yaml': 'name: "Z of a"\n',
    // Names are matched exactly, letter case included.
    'a/CONFIG.YAML': 'name: upper\n',
    'a/config.yml': 'name: yml\n',
    // A folder named like the description file is no document; what lies in it still counts.
    'c/config.yaml/notes.txt': 'name: notes\n',
    'c/config.yaml/config.yaml': 'name: inner\n',
    'config.yaml': 'name: 42\n',
    'd/config.yaml': bad,
    'e/config.yaml': 'title: no name here\n',
    'f/config.yaml': '- name: in a list\n',
    'g/config.yaml': '',
    // Links are not entered: the folder a is listed once.
    'h': { link: path.join(root, 'a') },
  });
  const docs = await documents();
  assert.deepEqual(docs.map((d) => d.Config.Name), ['A', 'Z of a', 'B', 'inner', '42', '', '', '', '']);
  assert.deepEqual(docs.map((d) => d.ConfigFile), ['name: A\ndescription: first\n', 'name: "Z of a"\n', 'name: B\n',
    'name: inner\n', 'name: 42\n', bad, 'title: no name here\n', '- name: in a list\n', '']);
  assert.deepEqual(docs.map((d) => d.TemplateFile), docs.map(() => ''));
});

test('an empty root lists nothing, a missing root fails, and a root that is a link is a single entry', async () => {
  layOut({});
  assert.deepEqual(await documents(), []);

  fs.rmSync(root, { recursive: true, force: true });
  assert.equal(await failure(await send(s, '/documents')), `lstat ${root}: No such file or directory`);

  // A link to a folder is one entry, even as the root, and its name is not the description's.
  const real = `${root}-real`;
  fs.mkdirSync(real, { recursive: true });
  fs.writeFileSync(path.join(real, 'config.yaml'), 'name: behind a link\n');
  fs.symlinkSync(real, root);
  try {
    assert.deepEqual(await documents(), []);
  } finally {
    fs.rmSync(root);
    fs.rmSync(real, { recursive: true });
  }
});

test('a description file that cannot be read fails the page', async () => {
  layOut({ 'a/config.yaml': 'name: A\n', 'b/config.yaml': { link: path.join(root, 'nowhere') } });
  assert.equal(await failure(await send(s, '/documents')), `open ${path.join(root, 'b/config.yaml')}: No such file or directory`);
});

test('only regular files up to the limit are read: anything else fails the page at once, naming the file', async () => {
  const cases = [
    // A FIFO would hold the reader until someone writes to it.
    ['fifo', (at) => execFileSync('mkfifo', [at]), 'not a regular file'],
    ['zero', (at) => fs.symlinkSync('/dev/zero', at), 'not a regular file'],
    ['folder link', (at) => fs.symlinkSync(root, at), 'not a regular file'],
    ['too large', (at) => fs.writeFileSync(at, 'x'.repeat(limit + 1)),
      `larger than the limit of ${limit} bytes (SOLVIA_DOCUMENT_MAX_BYTES)`],
  ];
  for (const [what, make, reason] of cases) {
    layOut({ 'a/config.yaml': 'name: A\n' });
    const at = path.join(root, 'b/config.yaml');
    fs.mkdirSync(path.dirname(at));
    make(at);
    const reply = await send(s, '/documents', { signal: AbortSignal.timeout(5000) });
    assert.equal(await failure(reply), `read ${at}: ${reason}`, what);
  }
  layOut({ 'a/config.yaml': `name: A\n#${'x'.repeat(limit - 9)}` });
  assert.equal((await documents()).length, 1, 'a file of exactly the limit is read');
});

test('the installed page lists the example documents', async () => {
  const real = await startServer({ database: connection, cwd: repoRoot });
  try {
    const r = await send(real, '/documents');
    const body = await r.text();
    assert.equal(r.status, 200, body.slice(0, 300));
    for (const name of ['Class council minutes (template)', 'Staff handbook', 'Timetable policy']) {
      assert.ok(body.includes(`<summary>${name}</summary>`), name);
    }
  } finally {
    await real.stop();
  }
});
