// Copying a class's plan on the real binary: all the copies or none, whatever row fails, and the
// refusals that store nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createDatabase, sql, startServer } from '../support/server.mjs';
import { failure, send } from '../support/pages.mjs';

const database = 'http_plan_copy';
let s;
before(async () => {
  s = await startServer({ database: createDatabase(database) });
  sql(`INSERT INTO classes (id, name, created_at, updated_at) VALUES (1, '1A', NOW(), NOW()), (2, '1B', NOW(), NOW());
       INSERT INTO subjects (id, name, created_at, updated_at) VALUES (1, 'Matematica', NOW(), NOW()), (2, 'Storia', NOW(), NOW());
       INSERT INTO teachers (id, name, surname, username, hours, curr_hours, created_at, updated_at) VALUES
         (1, 'Anna', 'Bianchi', 'anna.bianchi', 18, 0, NOW(), NOW())`, database);
  for (const [subject, hours] of [[1, 4], [2, 2]]) {
    const r = await post('/activities/add', { class_id: '1', subject_id: String(subject), teacher_id: '1', Hours: String(hours), lessons: '', together_with: '0' });
    assert.equal(r.status, 303);
  }
});
after(async () => { await s.stop(); });

const rows = (query) => sql(query, database);
const post = (target, fields) => send(s, target, {
  method: 'POST',
  headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
  body: new URLSearchParams(fields).toString(),
});
const inB = () => rows("SELECT COUNT(*) FROM activities WHERE class_id = 2")[0][0];
const bianchi = () => rows('SELECT curr_hours FROM teachers WHERE id = 1')[0][0];

test('a row that cannot be stored leaves none of the copies; refusals name their reason', async () => {
  // The database refuses the second copy (Storia, after Matematica): the first is rolled back.
  rows(`CREATE TRIGGER refuse_storia BEFORE UPDATE ON activities FOR EACH ROW
          SET NEW.hours = IF(NEW.class_id = 2 AND NEW.subject_id = 2, (SELECT 1 UNION SELECT 2), NEW.hours)`);
  assert.match(await failure(await post('/classes/1/copy', { target: '2' })), /Subquery returns more than 1 row/);
  assert.deepEqual([inB(), bianchi()], ['0', '6']);
  rows('DROP TRIGGER refuse_storia');

  const refused = [
    [{}, 'Choose at least one class to copy the plan to.'],
    [{ target: '1' }, 'The plan cannot be copied to 1A itself.'],
  ];
  for (const [fields, message] of refused) {
    const r = await post('/classes/1/copy', fields);
    assert.equal(r.status, 422);
    assert.ok((await r.text()).includes(message), message);
  }
  for (const fields of [{ target: '99' }, { target: '2', teacher_1: '99' }]) {
    assert.equal(await failure(await post('/classes/1/copy', fields)), 'record not found');
  }
  assert.deepEqual([inB(), bianchi()], ['0', '6']);

  const r = await post('/classes/1/copy', { target: '2' });
  assert.equal(r.status, 303);
  assert.equal(r.headers.get('location'), '/classes/2');
  assert.deepEqual(rows('SELECT name, teacher_id, hours FROM activities WHERE class_id = 2 ORDER BY name'),
    [['1B Matematica 4h', '1', '4'], ['1B Storia 2h', '1', '2']]);
  assert.equal(bianchi(), '12');
});
