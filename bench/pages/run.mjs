// Every page of the installation under load, beside its limit, at two school sizes.
//
// For each school (seed.mjs) the real binary runs against a database of its own; for each page
// one signed-in request is made with MariaDB's general log on, which gives the statements the
// page runs and their number. Then wrk (PAGES_BENCH_CONNECTIONS connections, 4 threads) loads the
// page and pages_limit replays the same statements through Connector/C from as many
// connections, the two taking turns round by round after a warm-up of each. The medians of the
// rounds, the server's CPU time and context switches per request (from /proc) and its peak
// resident memory (VmHWM) go into a table, printed and written into bench/README.md between its markers.
//
//   node bench/pages/run.mjs BUILD_DIR   (with SOLVIA_TEST_DB_CONNECTION set, as scripts/bench does)
//   PAGES_BENCH_SECONDS      length of one round (default 5)
//   PAGES_BENCH_ROUNDS       rounds per side (default 2)
//   PAGES_BENCH_CONNECTIONS  connections of wrk and of the limit (default 64)
//   PAGES_BENCH_SIZES        school sizes to run (default "realistic large")
//   PAGES_BENCH_PAGES        pages to run (default: all)
//   PAGES_BENCH_KEEP         1 to keep the statements of each page in bench/pages/out/
//   PAGES_BENCH_PRELOAD      a library for the server's LD_PRELOAD (to compare allocators)
//   PAGES_BENCH_PROFILE      1 to record the server with `perf record -g` through each page's
//                            first round, into bench/pages/out/SIZE_PAGE.perf.data
//   PAGES_BENCH_README       0 to leave bench/README.md as it is
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createDatabase, freePort, repoRoot, secrets, sql } from '../../tests/support/server.mjs';
import { cookie } from '../../tests/support/pages.mjs';
import { schools, seedSQL } from './seed.mjs';
import { compressionCost, peakMiB, resetPeak, wireBytes, wireCells, wireHeader } from './wire.mjs';

const build = path.resolve(process.argv[2] || 'build-release');
const seconds = Number(process.env.PAGES_BENCH_SECONDS || 5);
const rounds = Number(process.env.PAGES_BENCH_ROUNDS || 2);
const connections = Number(process.env.PAGES_BENCH_CONNECTIONS || 64);
const sizes = (process.env.PAGES_BENCH_SIZES || 'realistic large').split(/\s+/);
const pages = ['/login', '/', '/teachers', '/teachers/{id}', '/classes', '/classes/{id}',
  '/subjects', '/subjects/{id}', '/activities', '/school/1', '/documents'];
const only = process.env.PAGES_BENCH_PAGES ? process.env.PAGES_BENCH_PAGES.split(/\s+/) : pages;
const pageTarget = (page) => page.replace('{id}', '1');

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const statusOf = (pid) => fs.readFileSync(`/proc/${pid}/status`, 'utf8');
const kib = (pid, field) => Number(new RegExp(`${field}:\\s+(\\d+) kB`).exec(statusOf(pid))[1]);
const cpuSeconds = (pid) => {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime + stime in clock ticks
};

// The server's context switches so far, voluntary and not, summed over its threads (each thread
// counts its own; the process's status file counts only the main one's).
// A thread that ended meanwhile takes its count along.
const contextSwitches = (pid) => fs.readdirSync(`/proc/${pid}/task`).reduce((sum, tid) => {
  let status;
  try { status = fs.readFileSync(`/proc/${pid}/task/${tid}/status`, 'utf8'); } catch { return sum; }
  return sum + Number(/\nvoluntary_ctxt_switches:\s+(\d+)/.exec(status)[1])
    + Number(/\nnonvoluntary_ctxt_switches:\s+(\d+)/.exec(status)[1]);
}, 0);

async function startServer(connection) {
  const port = await freePort();
  const child = spawn(path.join(build, 'solvia'), [], {
    cwd: repoRoot,
    stdio: ['ignore', 'ignore', 'pipe'],
    env: {
      PATH: process.env.PATH,
      ...(process.env.PAGES_BENCH_PRELOAD ? { LD_PRELOAD: process.env.PAGES_BENCH_PRELOAD } : {}),
      ...(process.env.MALLOC_CONF ? { MALLOC_CONF: process.env.MALLOC_CONF } : {}),
      ...secrets, SOLVIA_DB_CONNECTION: connection, SOLVIA_LISTEN_ADDR: `127.0.0.1:${port}` },
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 300; i++) {
    if (child.exitCode !== null) throw new Error(`server exited:\n${stderr}`);
    try { await fetch(`${url}/login`); return { child, url }; } catch { await sleep(50); }
  }
  throw new Error(`server did not start:\n${stderr}`);
}

// The statements one request of `target` runs, as MariaDB's general log saw them.
async function statementsOf(url, target) {
  sql("SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = 1; TRUNCATE mysql.general_log");
  const reply = await fetch(url + target, { headers: { Cookie: cookie() }, redirect: 'manual' });
  const body = await reply.text();
  if (reply.status !== 200) throw new Error(`${target}: ${reply.status} ${body.slice(0, 300)}`);
  await sleep(100);
  const rows = sql(`SET GLOBAL general_log = 0;
    SELECT REPLACE(REPLACE(CONVERT(argument USING utf8mb4), '\\n', ' '), '\\t', ' ') FROM mysql.general_log
    WHERE command_type IN ('Execute', 'Query') AND thread_id NOT IN (
      SELECT thread_id FROM mysql.general_log WHERE argument LIKE '%general_log%' OR argument LIKE '%@@version_comment%')
    ORDER BY event_time`);
  return rows.map((r) => r[0]);
}

const toMs = (text) => {
  const m = /^([\d.]+)(us|ms|s)$/.exec(text);
  return Number(m[1]) * { us: 0.001, ms: 1, s: 1000 }[m[2]];
};
function wrk(url, secondsRun) {
  const out = execFileSync('wrk', ['-t4', `-c${connections}`, `-d${secondsRun}s`, '--latency', '--timeout', '10s',
    '-H', `Cookie: ${cookie()}`, url], { encoding: 'utf8' });
  const bad = /Non-2xx or 3xx responses: (\d+)/.exec(out) || /Socket errors: (.*)/.exec(out);
  if (bad) throw new Error(`wrk ${url}: ${bad[0]}\n${out}`);
  return {
    requests: Number(/(\d+) requests in/.exec(out)[1]),
    rps: Number(/Requests\/sec:\s+([\d.]+)/.exec(out)[1]),
    p50: toMs(/ 50%\s+(\S+)/.exec(out)[1]),
    p99: toMs(/ 99%\s+(\S+)/.exec(out)[1]),
  };
}
function limit(connection, file, secondsRun) {
  let out;
  try {
    out = execFileSync(path.join(build, 'bench/pages/pages_limit'), [connection, file, String(connections), String(secondsRun)], { encoding: 'utf8' });
  } catch (e) {
    throw new Error(`pages_limit failed on the statements of ${file}:\n${fs.readFileSync(file, 'utf8')}${e.stderr}`);
  }
  const f = Object.fromEntries(out.trim().split(' ').map((kv) => kv.split('=')).map(([k, v]) => [k, Number(v)]));
  return { rps: f.rps, p50: f.p50_ms, p99: f.p99_ms };
}

// perf record -g on the server through the first round of a page, into bench/pages/out/.
const profile = process.env.PAGES_BENCH_PROFILE === '1';
function startPerf(pid, name) {
  const out = path.join(repoRoot, 'bench/pages/out', `${name}.perf.data`);
  fs.mkdirSync(path.dirname(out), { recursive: true });
  const perf = spawn('perf', ['record', '-g', '-F', '999', '-p', String(pid), '-o', out, '--', 'sleep', String(seconds - 1)],
    { stdio: 'ignore' });
  return new Promise((resolve) => perf.once('exit', resolve));
}

async function runSchool(school, work) {
  const database = `bench_pages_${school.size}`;
  const connection = createDatabase(database);
  const { child, url } = await startServer(connection);
  const pid = child.pid;
  const results = [];
  try {
    sql(seedSQL(school), database);
    for (const page of pages.filter((p) => only.includes(p))) {
      const target = pageTarget(page);
      const statements = await statementsOf(url, target);
      const file = path.join(work, `${school.size}-${results.length}.sql`);
      fs.writeFileSync(file, statements.join('\n') + '\n');
      const wire = await wireBytes(url, target, cookie());
      if (school.size === 'large' && page === '/activities') compressionCost(build, work, `${school.size}-activities`, wire.body);
      wrk(url + target, 2);
      resetPeak(pid);
      if (statements.length) limit(connection, file, 2);
      const mine = [];
      const theirs = [];
      let cpu = 0;
      let switches = 0;
      let requests = 0;
      for (let r = 0; r < rounds; r++) {
        const perf = profile && r === 0 ? startPerf(pid, `${school.size}${target.replace(/\//g, '_')}`) : null;
        const before = cpuSeconds(pid);
        const switchesBefore = contextSwitches(pid);
        const w = wrk(url + target, seconds);
        cpu += cpuSeconds(pid) - before;
        switches += contextSwitches(pid) - switchesBefore;
        if (perf) await perf;
        requests += w.requests;
        mine.push(w);
        if (statements.length) theirs.push(limit(connection, file, seconds));
      }
      const row = {
        page, size: school.size, queries: statements.length,
        rps: median(mine.map((x) => x.rps)), p50: median(mine.map((x) => x.p50)), p99: median(mine.map((x) => x.p99)),
        limit: theirs.length ? median(theirs.map((x) => x.rps)) : null,
        cpuMs: (cpu * 1000) / requests,
        switches: switches / requests,
        bytes: wire.raw, gzipBytes: wire.gzip, peakMiB: peakMiB(pid),
      };
      row.ratio = row.limit ? row.rps / row.limit : null;
      results.push(row);
      console.log(line(row));
    }
    const peak = Math.max(...results.map((r) => r.peakMiB)) * 1024;
    await sleep(3000);
    const after = kib(pid, 'VmRSS');
    return { results, peak, after };
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => child.once('exit', r));
  }
}

const header = `| page | size | req/s | p50 ms | p99 ms | limit req/s | ratio | queries | server CPU ms/req | switches/req | ${wireHeader.join(' | ')} |\n`
  + `|---|---|---:|---:|---:|---:|---:|---:|---:|---:|${wireHeader.map(() => '---:|').join('')}`;
const fixed = (x, n) => (x === null ? 'n/a' : x.toFixed(n));
function line(r) {
  return `| ${r.page} | ${r.size} | ${fixed(r.rps, 0)} | ${fixed(r.p50, 2)} | ${fixed(r.p99, 2)} | ${fixed(r.limit, 0)} | `
    + `${fixed(r.ratio, 2)} | ${r.queries} | ${fixed(r.cpuMs, 3)} | ${fixed(r.switches, 2)} | ${wireCells(r).join(' | ')} |`;
}

const keep = process.env.PAGES_BENCH_KEEP === '1';
const work = keep ? path.join(repoRoot, 'bench/pages/out') : fs.mkdtempSync(path.join(os.tmpdir(), 'solvia-pages-bench-'));
fs.mkdirSync(work, { recursive: true });
try {
  console.log(header);
  const runs = [];
  for (const school of schools.filter((s) => sizes.includes(s.size))) runs.push({ school, ...(await runSchool(school, work)) });
  const memory = runs.map(({ school, peak, after }) =>
    `- ${school.size} school (${school.teachers} teachers): peak RSS ${(peak / 1024).toFixed(1)} MiB (the highest of its pages), `
    + `${(after / 1024).toFixed(1)} MiB three seconds after the load`).join('\n');
  console.log(memory);
  const table = [header, ...runs.flatMap((r) => r.results.map(line))].join('\n');
  const stamp = `${connections} connections, ${rounds} rounds of ${seconds} s per side, ${os.cpus().length} CPUs`;
  if (process.env.PAGES_BENCH_README !== '0') {
    const readme = path.join(repoRoot, 'bench/README.md');
    const text = fs.readFileSync(readme, 'utf8');
    const begin = '<!-- pages:begin -->';
    const end = '<!-- pages:end -->';
    const [head, rest] = text.split(begin);
    const tail = rest.split(end)[1];
    fs.writeFileSync(readme, `${head}${begin}\n${stamp}\n\n${table}\n\n${memory}\n${end}${tail}`);
  }
} finally {
  if (!keep) fs.rmSync(work, { recursive: true, force: true });
}
