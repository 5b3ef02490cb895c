// The activities import: CLASSE, MATERIA, DOCENTE and ORE matched by name, the whole file stored
// through the activity's own save or, when a row names nothing or more than one record, nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createDatabase, get, sql, startServer } from '../support/server.mjs';
import { makeCookie, validToken } from '../support/tokens.mjs';
import { assertFailure } from '../support/replies.mjs';

const database = 'http_activities_import';
let s;
before(async () => {
  s = await startServer({ database: createDatabase(database) });
  sql(`INSERT INTO classes (name, created_at, updated_at) VALUES ('1A', NOW(), NOW()), ('1B', NOW(), NOW());
       INSERT INTO subjects (name, created_at, updated_at) VALUES ('Matematica', NOW(), NOW()), ('Storia', NOW(), NOW());
       INSERT INTO teachers (name, surname, username, hours, curr_hours, created_at, updated_at) VALUES
         ('Anna', 'Bianchi', 'anna.bianchi', 18, 0, NOW(), NOW()),
         ('Mario', 'Rossi', 'mario.rossi', 18, 0, NOW(), NOW()),
         ('Mario', 'Rossi', 'mario.rossi1', 18, 0, NOW(), NOW()),
         ('Ugo', 'De Luca', 'ugo.deluca', 18, 0, NOW(), NOW())`, database);
});
after(async () => { await s.stop(); });

const rows = (query) => sql(query, database);
const session = () => makeCookie({ token: validToken() });
function upload(text) {
  const form = new FormData();
  form.append('activities_import', new Blob([text], { type: 'text/csv' }), 'plan.csv');
  return get(s, '/activities/import', { method: 'POST', headers: { Cookie: session() }, body: form });
}
const exported = async () => (await get(s, '/export/activities.csv', { headers: { Cookie: session() } })).text();
const stored = () => rows(`SELECT a.name, COALESCE(t.username, ''), a.hours FROM activities a
                           LEFT JOIN teachers t ON t.id = a.teacher_id WHERE a.deleted_at IS NULL ORDER BY a.id`);
const hours = () => rows('SELECT username, curr_hours FROM teachers ORDER BY id');
const links = () => rows(`SELECT t.username, c.name FROM teacher_classes tc JOIN teachers t ON t.id = tc.teacher_id
                          JOIN classes c ON c.id = tc.class_id ORDER BY 1, 2`);

test('a file is matched by name, stored whole with hours and links derived, and its export imports back', async () => {
  const file = 'CLASSE,MATERIA,DOCENTE,ORE\n'
    + '1A,Matematica,Bianchi Anna,4\n'
    + ' 1b ,STORIA,bianchi,2\n'          // trimmed, in any case, the surname alone when unique
    + '1A,Storia,mario.rossi1,3\n'       // a namesake by user name
    + '1B,Matematica,De Luca,\n'         // a surname of two words; hours not known yet
    + '1B,Storia,,1\n';                  // no teacher yet
  const r = await upload(file);
  assert.equal(r.status, 303);
  assert.equal(r.headers.get('location'), '/activities');
  const expected = [['1A Matematica 4h', 'anna.bianchi', '4'], ['1B Storia 2h', 'anna.bianchi', '2'],
    ['1A Storia 3h', 'mario.rossi1', '3'], ['1B Matematica 0h', 'ugo.deluca', '0'], ['1B Storia 1h', '', '1']];
  assert.deepEqual(stored(), expected);
  const derived = [['anna.bianchi', '6'], ['mario.rossi', '0'], ['mario.rossi1', '3'], ['ugo.deluca', '0']];
  assert.deepEqual(hours(), derived);
  const linked = [['anna.bianchi', '1A'], ['anna.bianchi', '1B'], ['mario.rossi1', '1A'], ['ugo.deluca', '1B']];
  assert.deepEqual(links(), linked);

  // The export names namesakes by user name, so that it reads back to the same activities.
  const text = await exported();
  assert.match(text, /^CLASSE,MATERIA,DOCENTE,ORE\r?\n1A,Matematica,Bianchi Anna,4\r?\n/);
  assert.match(text, /1A,Storia,mario\.rossi1,3/);
  rows('UPDATE activities SET deleted_at = NOW()');
  assert.equal((await upload(text)).status, 303);
  assert.deepEqual(stored(), expected);
  assert.deepEqual(hours(), derived);
  assert.equal(await exported(), text);
});

test('an unknown or ambiguous name, or bad hours, refuse the file naming line and column, nothing stored', async () => {
  const before = { activities: stored(), hours: hours(), links: links() };
  const good = '1A,Matematica,Bianchi Anna,1\n';
  const cases = [
    [`1A,Matematica,,1\n${good}9Z,Storia,,1\n`, 'line 4, column CLASSE: no class is called "9Z"', '2'],
    [`${good}1A,Latino,,1\n`, 'line 3, column MATERIA: no subject is called "Latino"', '1'],
    [`${good}1A,Storia,Verdi,1\n`, 'line 3, column DOCENTE: no teacher is called "Verdi"', '1'],
    [`1A,Storia,Rossi,1\n${good}`, 'line 2, column DOCENTE: "Rossi" names 2 teachers; write "Surname Name", or the user name for namesakes', '0'],
    [`${good}1A,Storia,Rossi Mario,1\n`, 'line 3, column DOCENTE: "Rossi Mario" names 2 teachers; write "Surname Name", or the user name for namesakes', '1'],
    [`${good}1A,Storia,,1e3\n`, 'line 3, column ORE: "1e3" is not a whole number of hours', '1'],
    [`${good}1A,Storia,,-2\n`, 'line 3, column ORE: "-2" is not a whole number of hours', '1'],
    [`${good},Storia,,1\n`, 'line 3, column CLASSE: no class is called ""', '1'],
  ];
  for (const [body, message, row] of cases) {
    const from = s.stderr.length;
    const r = await upload(`CLASSE,MATERIA,DOCENTE,ORE\n${body}`);
    assert.equal(r.headers.get('x-import-row'), row, message);
    await assertFailure(s, r, `${message}; nothing was imported`, from);
  }
  const from = s.stderr.length;
  await assertFailure(s, await upload('CLASSE,DOCENTE\n1A,Bianchi\n'), 'the file has no column MATERIA; nothing was imported', from);
  assert.deepEqual({ activities: stored(), hours: hours(), links: links() }, before);
});
