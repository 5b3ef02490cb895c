// A local cluster of scripts/cluster in a temporary folder, for one test file: starting and
// stopping it, SQL on a node (as root, through the node's socket), logging in, and the request
// helpers the tests share.
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export const readEnv = (file) => Object.fromEntries(fs.readFileSync(file, 'utf8').split('\n')
  .filter((l) => l.includes('=')).map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]));

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class Cluster {
  constructor(extraEnv = {}) {
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'solvia-cluster-'));
    // The nodes may run as another user (see scripts/cluster), who must reach their folders.
    fs.chmodSync(this.dir, 0o755);
    this.env = { ...process.env, SOLVIA_CLUSTER_DIR: this.dir, ...extraEnv };
  }

  // Runs scripts/cluster COMMAND; resolves with its standard error, rejects when it fails.
  run(command, extraEnv = {}) {
    return new Promise((resolve, reject) => {
      const child = spawn(path.join(root, 'scripts/cluster'), [command],
        { env: { ...this.env, ...extraEnv }, stdio: ['ignore', 'pipe', 'pipe'] });
      let output = '';
      child.stdout.on('data', (d) => { output += d; });
      child.stderr.on('data', (d) => { output += d; });
      child.on('exit', (code) => (code === 0 ? resolve(output)
        : reject(new Error(`cluster ${command}: ${code}\n${output}`))));
    });
  }

  async start() {
    const output = await this.run('start');
    this.ports = readEnv(path.join(this.dir, 'cluster.env'));
    this.secrets = readEnv(path.join(this.dir, 'secrets.env'));
    return output;
  }

  // Loads the school of school.sql through node 1.
  loadSchool() {
    execFileSync('mariadb', ['--no-defaults', `--socket=${this.socket(1)}`, '-uroot', this.ports.DATABASE],
      { input: fs.readFileSync(path.join(root, 'tests/cluster/school.sql')) });
  }

  // Stops the cluster and removes its folder (kept with SOLVIA_CLUSTER_KEEP=1, to read its logs).
  async stop() {
    await this.run('stop');
    if (process.env.SOLVIA_CLUSTER_KEEP === '1') console.log(`cluster folder kept: ${this.dir}`);
    else fs.rmSync(this.dir, { recursive: true, force: true });
  }

  socket(n) { return path.join(this.dir, `node${n}`, 'mariadbd.sock'); }
  url(port, target) { return `http://127.0.0.1:${port}${target}`; }
  nginx(target) { return this.url(this.ports.NGINX_PORT, target); }
  replica(r, target) { return this.url(this.ports[`REPLICA${r}_PORT`], target); }
  pid(name) { return Number(fs.readFileSync(this.ports[`${name}_PIDFILE`], 'utf8')); }

  // Kills the process of NAME (NODE1, REPLICA2, …) with SIGKILL and waits until it is gone.
  async kill(name) {
    const pid = this.pid(name);
    process.kill(pid, 'SIGKILL');
    while (alive(pid)) await sleep(50);
  }

  // Runs SQL on node n; resolves with the rows as arrays of text, or rejects with the client's error.
  sql(n, query) {
    return new Promise((resolve, reject) => {
      execFile('mariadb', ['--no-defaults', `--socket=${this.socket(n)}`, '-uroot', '-N', '-B',
        this.ports.DATABASE, '-e', query], { maxBuffer: 64 << 20 }, (error, stdout, stderr) => {
        if (error) reject(new Error(stderr || error.message));
        else resolve(stdout.split('\n').filter((l) => l !== '').map((l) => l.split('\t')));
      });
    });
  }

  async login(port = this.ports.NGINX_PORT) {
    const r = await fetch(this.url(port, '/login'), {
      method: 'POST', redirect: 'manual',
      body: new URLSearchParams({ username: 'admin', password: this.secrets.SOLVIA_ADMIN_PASSWORD }),
    });
    assert.equal(r.status, 303);
    return r.headers.get('set-cookie').split(';')[0];
  }
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

export function importClass(target, cookie, name) {
  const form = new FormData();
  form.append('classes_import', new Blob([`NOME\n${name}\n`], { type: 'text/csv' }), 'classes.csv');
  return fetch(target, { method: 'POST', redirect: 'manual', headers: { Cookie: cookie }, body: form });
}

// The p-th percentile (0..100) of a list of numbers.
export function percentile(values, p) {
  if (!values.length) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}
