// The server's peak resident memory (VmHWM) while one page is loaded by more and more clients:
// how much of it follows the pages in flight and how much the allocator keeps.
//
//   node bench/pages/memory.mjs BUILD_DIR PAGE   (with SOLVIA_TEST_DB_CONNECTION set)
//   MEMORY_BENCH_SIZE         the school (seed.mjs): realistic or large (default large)
//   MEMORY_BENCH_CONNECTIONS  the client counts, in turn (default "1 4 16 64")
//   MALLOC_CONF               handed to the server, to compare the allocator's settings
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { cookie } from '../../tests/support/pages.mjs';
import { schools, seedSQL } from './seed.mjs';

const run = promisify(execFile);
// The test support starts the binary that SOLVIA_BIN names when it is first loaded.
process.env.SOLVIA_BIN = path.resolve(process.argv[2] || 'build-release', 'solvia');
const { createDatabase, startServer, sql } = await import('../../tests/support/server.mjs');
const target = process.argv[3] || '/activities';
const size = process.env.MEMORY_BENCH_SIZE || 'large';
const database = `bench_memory_${size}`;
const s = await startServer({ database: createDatabase(database), env: { MALLOC_CONF: process.env.MALLOC_CONF } });
const mib = (field) => Number(new RegExp(`${field}:\\s+(\\d+)`).exec(fs.readFileSync(`/proc/${s.pid}/status`, 'utf8'))[1]) / 1024;
try {
  sql(seedSQL(schools.find((school) => school.size === size)), database);
  await fetch(s.url + target, { headers: { Cookie: cookie() } }).then((r) => r.text());
  console.log(`${size} school, ${target}: peak RSS ${mib('VmHWM').toFixed(1)} MiB after one request`);
  for (const c of (process.env.MEMORY_BENCH_CONNECTIONS || '1 4 16 64').split(/\s+/).map(Number)) {
    // Asynchronous, so that the server's log pipes are drained while wrk runs.
    const { stdout } = await run('wrk', [`-t${Math.min(4, c)}`, `-c${c}`, '-d4s', '--timeout', '10s',
      '-H', `Cookie: ${cookie()}`, s.url + target]);
    const rps = /Requests\/sec:\s+([\d.]+)/.exec(stdout)[1];
    console.log(`${c} connections: ${rps} req/s, peak RSS ${mib('VmHWM').toFixed(1)} MiB, ${mib('VmRSS').toFixed(1)} MiB at the end`);
  }
} finally {
  await s.stop();
}
