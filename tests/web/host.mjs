// What the page's tests run the browsers in: a static server for build/web/, a sound
// server with a null sink, an X server for the engine that needs a display, and the CPU
// time of a process and its descendants.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, normalize, sep } from 'node:path';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.txt': 'text/plain', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json' };

// Serves `root` on 127.0.0.1 at a free port; names in `withhold` answer 404, names in
// `replace` (a Map) answer its bytes instead of the file's.
export function serve(root, withhold = new Set(), replace = new Map()) {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const file = join(root, path.endsWith('/') ? path + 'index.html' : path);
    const name = path.replace(/^\//, '');
    if (replace.has(name)) {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Cache-Control': 'no-store' });
      res.end(replace.get(name));
      return;
    }
    let ok = file.startsWith(root + sep) && !withhold.has(name);
    try { ok = ok && statSync(file).isFile(); } catch { ok = false; }
    if (!ok) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store' });
    res.end(readFileSync(file));
  });
  // A stopped server must stop at once, not when the browser's open connections time out.
  const sockets = new Set();
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  server.stop = () => new Promise((resolve) => {
    server.close(resolve);
    for (const s of sockets) s.destroy();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export function which(name) {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    if (dir && existsSync(join(dir, name))) return join(dir, name);
  }
  return null;
}

// A process that ends with the tests: stopped with SIGTERM, then SIGKILL.
function stopper(child) {
  return async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const exited = new Promise((r) => child.once('exit', r));
    child.kill('SIGTERM');
    const killer = setTimeout(() => child.kill('SIGKILL'), 3000);
    await exited;
    clearTimeout(killer);
  };
}

// A PulseAudio of our own with a null sink, so that the browsers' audio contexts run on a
// machine without sound: PULSE_SERVER in `env` points the browsers at it. Null where
// pulseaudio is missing or does not start.
export async function startSoundServer() {
  if (!which('pulseaudio')) return null;
  const dir = mkdtempSync(join(tmpdir(), 'benice-pulse-'));
  const socket = join(dir, 'native');
  const child = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    '--disable-shm=yes', '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    '-L', 'module-null-sink sink_name=benice'],
  { stdio: 'ignore', env: { ...process.env, HOME: dir, PULSE_RUNTIME_PATH: dir, XDG_RUNTIME_DIR: dir } });
  const stop = stopper(child);
  for (let i = 0; i < 100 && !existsSync(socket) && child.exitCode === null; i++) await new Promise((r) => setTimeout(r, 50));
  if (!existsSync(socket)) {
    await stop();
    rmSync(dir, { recursive: true, force: true });
    return null;
  }
  return {
    env: { PULSE_SERVER: 'unix:' + socket },
    async stop() {
      await stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// An X server on a free display number, for a browser that cannot run headless.
export async function startDisplay(width = 1280, height = 800) {
  if (!which('Xvfb')) return null;
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await new Promise((resolve) => {
    let text = '';
    child.stdio[3].on('data', (c) => { text += c; if (text.includes('\n')) resolve(text.trim()); });
    child.once('exit', () => resolve(null));
  });
  if (!number) return null;
  return { env: { DISPLAY: ':' + number }, pid: child.pid, stop: stopper(child) };
}

// User and system CPU time, in seconds, of `pid` and all its descendants now living.
export function treeCpuSeconds(pid) {
  const children = new Map(), ticks = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    // The name in parentheses may hold spaces; the fields after it do not.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
    ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
  }
  let total = 0;
  const todo = [pid];
  while (todo.length) {
    const p = todo.pop();
    total += ticks.get(p) || 0;
    todo.push(...(children.get(p) || []));
  }
  return total / 100;  // USER_HZ is 100 on Linux
}
