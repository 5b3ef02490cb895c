// The timetable published: the school year and its refusals, the calendar feeds of a teacher
// and a class read back by an independent reader (python3-icalendar) with every lesson on every
// school day at its period's times in the school's zone, and secret links that stop when renewed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createDatabase, get, repoRoot, sql, startServer, waitForLog } from '../support/server.mjs';
import { dataTemplatesFolder, pageData, send } from '../support/pages.mjs';
import { fillSchool, generate, lessons, periods } from '../support/school.mjs';

const database = 'http_calendar';
let s;
let cwd;
before(async () => {
  cwd = dataTemplatesFolder(['calendar_link', 'school_year', 'teachers_show', 'classes_show']);
  s = await startServer({ database: createDatabase(database), cwd });
  fillSchool(database);
  await generate(s, database);
});
after(async () => {
  await s?.stop();
  fs.rmSync(cwd, { recursive: true, force: true });
});

const rows = (query) => sql(query, database);
const post = (target, fields = {}) => send(s, target, {
  method: 'POST',
  headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
  body: new URLSearchParams(fields).toString(),
});

const year = {
  first_day: '2026-09-14', last_day: '2026-10-30', time_zone: 'Europe/Rome',
  holidays: '2026-10-01 Patron saint\n2026-10-12 2026-10-16 Autumn break\n',
};
const holidays = ['2026-10-01', '2026-10-12', '2026-10-13', '2026-10-14', '2026-10-15', '2026-10-16'];

// Every school day of the year above, as [date, weekday from Monday = 0].
function schoolDays() {
  const days = [];
  for (let t = Date.UTC(2026, 8, 14); t <= Date.UTC(2026, 9, 30); t += 86400000) {
    const d = new Date(t);
    const date = d.toISOString().slice(0, 10);
    const weekday = (d.getUTCDay() + 6) % 7;
    if (weekday < 5 && !holidays.includes(date)) days.push([date, weekday]);
  }
  return days;
}

function readFeed(text) {
  return JSON.parse(execFileSync('/usr/bin/python3', [path.join(repoRoot, 'tests/support/read_ics.py')], { input: text, encoding: 'utf8' }));
}

async function newLink(kind, id) {
  const data = await pageData(await post(`/calendar/${kind}/${id}/renew`), 'calendar_link');
  const url = new URL(data.Link);
  assert.match(url.pathname, /^\/calendar\/[A-Za-z0-9_-]{43}\.ics$/);
  return url.pathname;
}

test('the school year is saved whole; a bad one names its field and changes nothing', async () => {
  assert.equal((await post('/timetable/year', year)).status, 303);
  const stored = () => [rows('SELECT first_day, last_day, time_zone FROM school_year'),
    rows('SELECT first_day, last_day, name FROM school_holidays ORDER BY first_day')];
  const saved = stored();
  assert.deepEqual(saved, [[['2026-09-14', '2026-10-30', 'Europe/Rome']],
    [['2026-10-01', '2026-10-01', 'Patron saint'], ['2026-10-12', '2026-10-16', 'Autumn break']]]);
  for (const [change, says] of [
    [{ first_day: '2026-09-31' }, /^First day: enter a date/],
    [{ last_day: '2026-09-01' }, /^Last day: it comes before the first day/],
    [{ last_day: '2028-09-01' }, /^Last day: a school year spans at most/],
    [{ time_zone: '../../etc/passwd' }, /^Time zone: .* is not a zone/],
    [{ time_zone: 'Mars/Olympus' }, /^Time zone: .* is not a zone/],
    [{ holidays: '2026-10-01\nnext Friday' }, /^Holidays, line 2: start with a date/],
    [{ holidays: '2026-10-05 2026-10-02' }, /^Holidays, line 1: 2026-10-02 comes before 2026-10-05/],
    [{ holidays: '2026-12-24 Christmas' }, /^Holidays: 2026-12-24 is outside the school year/],
  ]) {
    const r = await post('/timetable/year', { ...year, ...change });
    assert.equal(r.status, 422, JSON.stringify(change));
    const m = /^<script>school_year=\n(.*)\n<\/script>$/s.exec(await r.text());
    assert.match(JSON.parse(m[1]).Error, says);
    assert.deepEqual(stored(), saved);
  }
});

test('a teacher\'s and a class\'s feed hold every lesson on every school day at its times in the school\'s zone', async () => {
  const all = lessons(database);
  for (const [kind, id, mine] of [['teachers', 7, (l) => l.teacher === 7], ['classes', 3, (l) => l.cls === 3]]) {
    const link = await newLink(kind, id);
    const r = await get(s, link);  // no session: the link alone opens it
    assert.equal(r.status, 200);
    assert.equal(r.headers.get('content-type'), 'text/calendar; charset=utf-8');
    const text = await r.text();
    for (const line of text.split('\r\n').slice(0, -1)) assert.ok(Buffer.byteLength(line) <= 75, line);
    assert.ok(!/[^\r]\n/.test(text), 'every line ends with CRLF');

    // A shared lesson would be one event: the slots of the week, once each.
    const slots = new Map();
    for (const l of all.filter(mine)) slots.set(`${l.day}.${l.period}.${l.length}`, l);
    const expected = [];
    for (const [date, weekday] of schoolDays()) {
      for (const l of slots.values()) {
        if (l.day !== weekday) continue;
        expected.push(`${date}T${periods[l.period][0]} ${date}T${periods[l.period + l.length - 1][1]}`);
      }
    }
    const feed = readFeed(text);
    assert.deepEqual(feed.zones, ['Europe/Rome']);
    assert.equal(feed.events.length, expected.length, kind);
    assert.ok(expected.length > 40, `${expected.length} events`);
    assert.deepEqual(feed.events.map((e) => `${e.start} ${e.end}`).sort(), expected.sort());
    for (const e of feed.events) {
      assert.equal(e.tzid, 'Europe/Rome');
      // Summer time ends on the last Sunday of October.
      assert.equal(e.offset, e.start < '2026-10-25' ? '+0200' : '+0100', e.start);
    }
    assert.equal(new Set(feed.events.map((e) => e.uid)).size, feed.events.length);
  }
});

test('a renewed link makes the old one 404; a wrong token or another path opens nothing', async () => {
  const first = await newLink('teachers', 4);
  assert.equal((await get(s, first)).status, 200);
  const second = await newLink('teachers', 4);
  assert.equal((await get(s, first)).status, 404);
  const feed = await get(s, second);
  assert.equal(feed.status, 200);
  assert.match(readFeed(await feed.text()).name, /Teacher04/);
  // Only the digest is kept: the token itself is nowhere in the database.
  const token = second.slice('/calendar/'.length, -'.ics'.length);
  assert.deepEqual(rows(`SELECT COUNT(*) FROM calendar_feeds WHERE digest = SHA2('${token}', 256)`), [['1']]);
  assert.deepEqual(rows(`SELECT COUNT(*) FROM calendar_feeds WHERE digest LIKE '%${token.slice(0, 12)}%'`), [['0']]);
  for (const target of [`/calendar/${'A'.repeat(43)}.ics`, '/calendar/short.ics', `/calendar/${token}x.ics`]) {
    assert.equal((await get(s, target)).status, 404, target);
  }
  // Nor in the request log, which names the feed without its token.
  const log = (await waitForLog(s, 1)).filter((line) => line.includes('/calendar/'));
  assert.ok(log.some((line) => line.includes('"GET /calendar/(secret).ics HTTP/1.1" 200')), log.join('\n'));
  assert.ok(!s.stdout.includes(token.slice(0, 20)), 'the token is in the request log');
  // The link opens the feed, not the pages.
  assert.equal((await get(s, '/teachers/4', { headers: { Cookie: `token=${token}` } })).status, 307);
  // Renewing needs a session and a teacher or class that exists.
  assert.equal((await get(s, '/calendar/teachers/4/renew', { method: 'POST' })).status, 307);
  assert.equal((await post('/calendar/rooms/4/renew')).status, 404);
  const panel = (await pageData(await send(s, '/teachers/4'), 'teachers_show')).Calendar.Feed;
  assert.equal(panel.Made, true);
  assert.equal((await pageData(await send(s, '/classes/9'), 'classes_show')).Feed.Made, false);
});
