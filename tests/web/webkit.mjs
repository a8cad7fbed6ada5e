// WebKitGTK's MiniBrowser, driven by WebKitWebDriver over classic WebDriver HTTP, on an
// X server of its own.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { startDisplay } from './host.mjs';
import { commandTimeoutMs, pageBase } from './page.mjs';

const miniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

function freePort() {
  return new Promise((resolve) => {
    const s = createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

export class WebKit {
  static engine = 'WebKit';
  static binary = '/usr/bin/WebKitWebDriver';
  static needs = [miniBrowser];

  constructor(env = {}) {
    this.env = env;
  }

  async start() {
    this.display = await startDisplay(1280, 800);
    if (!this.display) throw new Error('Xvfb did not start');
    const port = await freePort();
    this.process = spawn(process.env.WEBKIT_DRIVER || WebKit.binary, ['--port=' + port],
      { stdio: 'ignore', env: { ...process.env, ...this.env, ...this.display.env } });
    this.pid = this.process.pid;
    this.base = `http://127.0.0.1:${port}`;
    for (let i = 0; ; i++) {
      try {
        await this.call('GET', '/status');
        break;
      } catch (e) {
        if (i > 100) throw e;
        await new Promise((r) => setTimeout(r, 50));
      }
    }
    const session = await this.call('POST', '/session', { capabilities: { alwaysMatch: {
      'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] } } } });
    this.session = `/session/${session.sessionId}`;
    await this.call('POST', this.session + '/window/rect', { x: 0, y: 0, width: 1280, height: 720 });
  }

  async call(method, path, body) {
    const r = await fetch(this.base + path, { method, headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body), signal: AbortSignal.timeout(commandTimeoutMs) });
    const reply = await r.json();
    if (!r.ok) throw new Error(`${method} ${path}: ${reply.value && reply.value.message}`);
    return reply.value;
  }

  // One window, the session's: a page replaces the one before.
  async open(url, viewport = null) {
    const s = this.session;
    const actions = (list) => this.call('POST', s + '/actions', { actions: list });
    const page = {
      ...pageBase((code) => this.call('POST', s + '/execute/async', { args: [code], script:
        'const done = arguments[1]; (async () => JSON.stringify(await eval(arguments[0])) ?? "null")()' +
        '.then(done, (e) => done(JSON.stringify({ error: String(e) })))' })),
      goto: (address) => this.call('POST', s + '/url', { url: address }),
      key: (name) => {
        const value = name === 'Enter' ? '\uE007' : name;
        return actions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }]);
      },
      tap: (x, y) => actions([{ type: 'pointer', id: 'finger', parameters: { pointerType: 'touch' },
        actions: [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y) }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }])
        .catch(() => actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y) }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }])),
      screenshot: async () => Buffer.from(await this.call('GET', s + '/screenshot'), 'base64'),
      close: async () => { await this.call('POST', s + '/url', { url: 'about:blank' }); },
    };
    // The window's size less what its frame takes is the page's.
    const size = viewport || { width: 1280, height: 720 };
    await this.call('POST', s + '/url', { url: 'about:blank' });
    await this.call('POST', s + '/window/rect', { width: size.width, height: size.height });
    const [w, h] = await page.evaluate('[innerWidth, innerHeight]');
    if (w !== size.width || h !== size.height) {
      await this.call('POST', s + '/window/rect', { width: 2 * size.width - w, height: 2 * size.height - h });
    }
    await page.goto(url);
    return page;
  }

  async close() {
    if (this.session) await this.call('DELETE', this.session).catch(() => {});
    if (this.process) {
      const exited = new Promise((r) => this.process.once('exit', r));
      this.process.kill('SIGTERM');
      const killer = setTimeout(() => this.process.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(killer);
    }
    if (this.display) await this.display.stop();
  }
}
