// Starts the real server binary against a database of its own on the throwaway MariaDB that
// `make test` runs, and talks to it over HTTP.
import { spawn, execFileSync } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const binary = path.resolve(repoRoot, process.env.SOLVIA_BIN || 'build/solvia');

export const secrets = {
  SOLVIA_ADMIN_PASSWORD: 'test-admin-password',
  SOLVIA_SESSION_STORE_KEY: 'test-session-key-0123456789abcdef',
  SOLVIA_TOKEN_SIGNING_KEY: 'test-token-key-0123456789abcdef',
};

function server() {
  const text = process.env.SOLVIA_TEST_DB_CONNECTION;
  if (!text) throw new Error('SOLVIA_TEST_DB_CONNECTION is not set; run through `make test`');
  const m = /^mysql:\/\/([^@]+)@([^:/]+):(\d+)\//.exec(text);
  if (!m) throw new Error(`cannot read SOLVIA_TEST_DB_CONNECTION: ${text}`);
  return { user: m[1], host: m[2], port: m[3] };
}

// Runs SQL on the test server (in `database` when given) and returns the rows as arrays of text.
export function sql(query, database) {
  const { user, host, port } = server();
  const args = ['--no-defaults', '-h', host, '-P', port, '-u', user, '-N', '-B', '-e', query];
  if (database) args.push(database);
  const out = execFileSync('mariadb', args, { encoding: 'utf8' });
  return out.split('\n').filter((l) => l !== '').map((l) => l.split('\t'));
}

// A fresh, empty database; returns its connection text for SOLVIA_DB_CONNECTION.
export function createDatabase(name) {
  const { user, host, port } = server();
  sql(`DROP DATABASE IF EXISTS \`${name}\`; CREATE DATABASE \`${name}\` CHARACTER SET utf8mb4`);
  return `mysql://${user}@${host}:${port}/${name}`;
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function canConnect(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

// Runs the binary to its end (for start-up failures): { code, stdout, stderr }.
export function runToExit({ env = {}, cwd = repoRoot, timeoutMs = 20000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, [], { cwd, env: { PATH: process.env.PATH, TZ: process.env.TZ, ...env } });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(`still running: ${stderr}`)); }, timeoutMs);
    child.on('exit', (code) => { clearTimeout(timer); resolve({ code, stdout, stderr }); });
  });
}

// Starts the server and resolves once its port accepts connections. `wrap` is a command line
// that runs the binary (one that ends by executing it, such as prlimit).
export async function startServer({ database, env = {}, cwd = repoRoot, wrap = [] } = {}) {
  const port = await freePort();
  const fullEnv = {
    PATH: process.env.PATH,
    TZ: process.env.TZ,
    ASAN_OPTIONS: process.env.ASAN_OPTIONS,
    TSAN_OPTIONS: process.env.TSAN_OPTIONS,
    ...secrets,
    SOLVIA_DB_CONNECTION: database,
    SOLVIA_LISTEN_ADDR: `127.0.0.1:${port}`,
    ...env,
  };
  for (const k of Object.keys(fullEnv)) if (fullEnv[k] === undefined) delete fullEnv[k];
  const child = wrap.length ? spawn(wrap[0], [...wrap.slice(1), binary], { cwd, env: fullEnv })
    : spawn(binary, [], { cwd, env: fullEnv });
  const s = {
    port,
    pid: child.pid,
    url: `http://127.0.0.1:${port}`,
    stdout: '',
    stderr: '',
    exited: new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal }))),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await s.exited;
    },
    // Lines of the request log written so far.
    requestLog() { return s.stdout.split('\n').filter((l) => l !== ''); },
  };
  child.stdout.on('data', (d) => { s.stdout += d; });
  child.stderr.on('data', (d) => { s.stderr += d; });
  let gone = false;
  s.exited.then(() => { gone = true; });
  for (let i = 0; i < 300; i++) {
    if (gone) throw new Error(`server exited during start-up:\n${s.stderr}`);
    if (await canConnect(port)) return s;
    await new Promise((r) => setTimeout(r, 50));
  }
  await s.stop();
  throw new Error(`server did not listen on ${port}:\n${s.stderr}`);
}

// Waits until the request log has `count` lines (it is written after each reply is sent).
export async function waitForLog(s, count) {
  for (let i = 0; i < 100 && s.requestLog().length < count; i++) {
    await new Promise((r) => setTimeout(r, 20));
  }
  return s.requestLog();
}

// Sends raw bytes and resolves with the raw reply text (the connection is closed by us after
// `Connection: close`).
export function rawRequest(port, text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let data = '';
    socket.on('data', (d) => { data += d; });
    socket.on('end', () => resolve(data));
    socket.on('error', reject);
    socket.write(text);
  });
}

// fetch without following redirects.
export function get(s, target, init = {}) {
  return fetch(s.url + target, { redirect: 'manual', ...init });
}
