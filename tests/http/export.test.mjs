import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createDatabase, get, sql, startServer } from '../support/server.mjs';
import { makeCookie, validToken } from '../support/tokens.mjs';

const database = 'http_export';
let s;
before(async () => {
  s = await startServer({ database: createDatabase(database), env: { SOLVIA_DOMAIN: 'export.example' } });
});
after(async () => { await s.stop(); });
beforeEach(() => {
  sql('TRUNCATE teachers; TRUNCATE classes; TRUNCATE subjects; TRUNCATE activities; '
    + 'TRUNCATE teacher_classes; TRUNCATE teacher_subjects; TRUNCATE schools', database);
});

const cookie = () => makeCookie({ token: validToken() });
const kinds = ['classes', 'subjects', 'teachers', 'activities'];
const headers = {
  classes: 'NOME\n',
  subjects: 'NOME\n',
  teachers: 'COGNOME,NOME,USERNAME,EMAIL,ORE,ORE_ATTUALI,CLASSI,MATERIE\n',
  activities: 'CLASSE,MATERIA,DOCENTE,ORE\n',
};

// The export's reply, checked for what every export answers; resolves with its bytes as text.
async function exported(kind) {
  const r = await get(s, `/export/${kind}.csv`, { headers: { Cookie: cookie() } });
  const body = Buffer.from(await r.arrayBuffer());
  assert.equal(r.status, 200, body.toString());
  assert.equal(r.headers.get('content-type'), 'text/csv; charset=utf-8');
  assert.equal(r.headers.get('content-disposition'), `attachment; filename="${kind}.csv"`);
  const text = body.toString('utf8');
  assert.deepEqual(Buffer.from(text, 'utf8'), body, 'the body is UTF-8');
  return text;
}

function upload(kind, text) {
  const form = new FormData();
  form.append(`${kind}_import`, new Blob([text], { type: 'text/csv' }), `${kind}.csv`);
  return get(s, `/${kind}/import`, { method: 'POST', headers: { Cookie: cookie() }, body: form });
}

// SQL literals: numbers, texts, null, and NOW for the current time (a deleted row).
const NOW = Symbol('now');
const literal = (v) => {
  if (v === null) return 'NULL';
  if (v === NOW) return 'NOW()';
  if (typeof v === 'number') return String(v);
  return `'${v.replace(/\\/g, '\\\\').replace(/'/g, "''")}'`;
};
const values = (rows) => rows.map((row) => `(${row.map(literal).join(',')})`).join(',');

function seed() {
  sql(`INSERT INTO classes (id, name, deleted_at) VALUES ${values([
    [1, 'c,d', null], [2, '1A', null], [3, 'b "serale"', null], [4, '=1+1', null], [5, 'zz gone', NOW]])};
  INSERT INTO subjects (id, name) VALUES ${values([[1, 'Matematica'], [2, 'arte\nvisiva'], [3, '@home'], [4, ' Storia ']])};
  INSERT INTO teachers (id, name, surname, username, email, hours, curr_hours, deleted_at) VALUES ${values([
    [1, 'Ada', 'Lovelace', 'ada.lovelace', 'ada.lovelace@export.example', 18, 5, null],
    [2, 'Nicolò', "D'Arcy, Jr", 'nicolò.darcy,jr', 'n@export.example', 12, 0, null],
    [3, '=cmd', 'Zanetti', 'cmd.zanetti', '', -2, 0, null],
    [4, 'Gone', 'Away', 'gone.away', '', 0, 0, NOW]])};
  INSERT INTO teacher_classes (teacher_id, class_id) VALUES (1, 2), (1, 1), (1, 5);
  INSERT INTO teacher_subjects (subject_id, teacher_id) VALUES (1, 1), (3, 1);
  INSERT INTO activities (id, name, class_id, subject_id, teacher_id, hours) VALUES
    (1, 'a', 2, 1, 1, 3), (2, 'b', 1, 3, 0, 2), (3, 'c', 4, 2, 3, -1), (4, 'd', 5, 4, 4, 1)`, database);
}

test('each export writes the list in the list page\'s order, quoted where needed, formulas neutralised', async () => {
  seed();
  const expected = {
    // In the list's order, by collation: a symbol before the digits and letters.
    classes: `NOME\n'=1+1\n1A\n"b ""serale"""\n"c,d"\n`,
    subjects: `NOME\n Storia \n'@home\n"arte\nvisiva"\nMatematica\n`,
    teachers: headers.teachers
      + `"D'Arcy, Jr",Nicolò,"nicolò.darcy,jr",n@export.example,12,0,,\n`
      + `Lovelace,Ada,ada.lovelace,ada.lovelace@export.example,18,5,"1A, c,d","'@home, Matematica"\n`
      + `Zanetti,'=cmd,cmd.zanetti,,-2,0,,\n`,
    // Database order; an activity whose class or teacher is gone leaves that cell empty. The teacher
    // is "Surname Name", as the activities import reads it.
    activities: headers.activities
      + `1A,Matematica,Lovelace Ada,3\n"c,d",'@home,,2\n'=1+1,"arte\nvisiva",Zanetti =cmd,-1\n, Storia ,,1\n`,
  };
  for (const kind of kinds) assert.equal(await exported(kind), expected[kind], kind);
});

test('an empty table exports its header row alone', async () => {
  for (const kind of kinds) assert.equal(await exported(kind), headers[kind], kind);
});

// A name that begins with a formula character comes back with the apostrophe it was exported with
// (and so may sort elsewhere); teachers sort by surname, so "-x" keeps its row.
test('export, import into an empty database and export again give the same file', async () => {
  const files = {
    classes: 'NOME\n1A\n""\n"Rossi, Maria"\n"l1\nl2"\n"say ""hi"""\n',
    subjects: 'NOME\n Storia \nMatematica\n@home\n',
    teachers: 'NOME,COGNOME\nNicolò,"D\'Arcy, Jr"\nAda,Lovelace\n"Mary ""M""",Shelley\n-x,Zeta\n',
  };
  for (const [kind, text] of Object.entries(files)) {
    assert.equal((await upload(kind, text)).status, 303, kind);
    const first = await exported(kind);
    sql(`TRUNCATE ${kind}`, database);
    assert.equal((await upload(kind, first)).status, 303, kind);
    assert.equal(await exported(kind), first, kind);
  }
  assert.deepEqual(sql('SELECT name FROM teachers WHERE surname = "Zeta"', database), [["'-x"]]);
});

test('without a token an export is sent to /login', async () => {
  seed();
  for (const kind of kinds) {
    const r = await get(s, `/export/${kind}.csv`);
    assert.equal(r.status, 307, kind);
    assert.equal(r.headers.get('location'), '/login');
    assert.doesNotMatch(await r.text(), /Lovelace|Matematica/);
  }
});
