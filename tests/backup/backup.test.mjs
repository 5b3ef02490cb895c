import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createDatabase, repoRoot, sql } from '../support/server.mjs';

const database = 'backup_restore';
let dir;
let env;
before(() => {
  // The scripts start the project-local server unless it runs: here, the throwaway one.
  if (!process.env.SOLVIA_DB_DIR) throw new Error('SOLVIA_DB_DIR is not set; run through `make test`');
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'solvia-backups-'));
  env = {
    ...process.env,
    SOLVIA_DB_CONNECTION: createDatabase(database),
    SOLVIA_BACKUP_DIR: dir,
    SOLVIA_SECRETS: path.join(dir, 'no-secrets.env'),
  };
});
after(() => { fs.rmSync(dir, { recursive: true, force: true }); });

// Runs a script with `input` on its standard input: { status, stdout, stderr }.
const run = (script, args = [], input = '') => spawnSync(path.join(repoRoot, 'scripts', script), args, { env, input, encoding: 'utf8' });
const rows = () => sql('SELECT c.id, c.name, GROUP_CONCAT(t.teacher_id ORDER BY t.teacher_id) FROM classes c '
  + 'LEFT JOIN teacher_classes t ON t.class_id = c.id GROUP BY c.id ORDER BY c.id', database);
const dumps = () => fs.readdirSync(dir).filter((f) => f.endsWith('.sql')).sort();

const original = [['1', '1A', '1,2'], ['2', 'Nicolò\'s "serale", 2B', 'NULL']];

test('a backup taken, rows deleted and changed, the restore brings the rows back', () => {
  sql(`CREATE TABLE classes (id int unsigned AUTO_INCREMENT PRIMARY KEY, name varchar(255));
    CREATE TABLE teacher_classes (teacher_id int unsigned, class_id int unsigned, PRIMARY KEY (teacher_id, class_id));
    INSERT INTO classes VALUES (1, '1A'), (2, 'Nicolò''s "serale", 2B');
    INSERT INTO teacher_classes VALUES (1, 1), (2, 1)`, database);
  assert.deepEqual(rows(), original);

  const backup = run('backup');
  assert.equal(backup.status, 0, backup.stderr);
  const file = backup.stdout.trim();
  assert.match(path.basename(file), /^backup_restore-\d{4}-\d{2}-\d{2}-\d{6}\.sql$/);
  assert.equal(path.dirname(file), dir);
  assert.equal(fs.statSync(file).mode & 0o777, 0o600, 'only its owner reads a dump');

  sql(`DELETE FROM teacher_classes; DELETE FROM classes WHERE id = 2; UPDATE classes SET name = 'changed';
    INSERT INTO classes VALUES (3, 'added later')`, database);
  const restore = run('restore', [file], 'yes\n');
  assert.equal(restore.status, 0, restore.stderr);
  assert.deepEqual(rows(), original);

  // What the database held before is kept in a dump of its own.
  const saved = dumps().filter((f) => path.join(dir, f) !== file);
  assert.equal(saved.length, 1);
  assert.match(fs.readFileSync(path.join(dir, saved[0]), 'utf8'), /added later/);
});

test('a file that is no whole dump, or an answer other than yes, restores nothing', () => {
  const [file] = dumps();
  const whole = fs.readFileSync(path.join(dir, file), 'utf8');
  const truncated = path.join(dir, 'truncated.txt');
  fs.writeFileSync(truncated, whole.slice(0, whole.lastIndexOf('-- Dump completed')));
  const csv = path.join(dir, 'classes.csv');
  fs.writeFileSync(csv, 'NOME\n1A\n');
  sql('DELETE FROM teacher_classes', database);
  const changed = rows();
  const before = dumps();

  const cases = [
    [[csv], 'yes\n', /is not a database dump; nothing was restored/],
    [[truncated], 'yes\n', /is not a complete dump/],
    [[path.join(dir, 'missing.sql')], 'yes\n', /is not a readable file/],
    [[path.join(dir, file)], 'no\n', /not confirmed; nothing was restored/],
    [[path.join(dir, file)], '', /not confirmed/],
    [[], '', /usage: scripts\/restore FILE/],
  ];
  for (const [args, input, message] of cases) {
    const r = run('restore', args, input);
    assert.notEqual(r.status, 0, args.join(' '));
    assert.match(r.stderr, message);
    assert.deepEqual(rows(), changed, 'the database is untouched');
  }
  // Refused before any backup was taken: the database was not even read.
  assert.deepEqual(dumps(), before);
});
