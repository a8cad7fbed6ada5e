// Headless Firefox driven over WebDriver BiDi (a WebSocket: node's own where it has one,
// else Debian's node-ws).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { answered, pageBase, wrapped } from './page.mjs';

// A test profile: no first-run pages, sound without a gesture, and no traffic anywhere
// but the loopback (every other address goes to a proxy that is not there).
const prefs = {
  'app.update.disabledForTesting': true, 'browser.shell.checkDefaultBrowser': false,
  'browser.startup.page': 0, 'browser.newtabpage.enabled': false, 'browser.aboutwelcome.enabled': false,
  'datareporting.policy.dataSubmissionEnabled': false, 'datareporting.healthreport.uploadEnabled': false,
  'toolkit.telemetry.enabled': false, 'services.settings.server': 'data:,#remote-settings-off',
  'network.captive-portal-service.enabled': false, 'network.connectivity-service.enabled': false,
  'network.trr.mode': 5, 'network.dns.disablePrefetch': true, 'network.prefetch-next': false,
  'network.proxy.type': 1, 'network.proxy.http': '127.0.0.1', 'network.proxy.http_port': 9,
  'network.proxy.share_proxy_settings': true,
  'browser.safebrowsing.malware.enabled': false, 'browser.safebrowsing.phishing.enabled': false,
  'extensions.update.enabled': false, 'media.gmp-manager.url': '',
  'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0,
};

function webSocketClass() {
  if (globalThis.WebSocket) return globalThis.WebSocket;
  const require = createRequire(import.meta.url);
  try {
    return require('ws');
  } catch {
    return require('/usr/share/nodejs/ws');  // where Debian puts it, for a node of its own
  }
}

export class Firefox {
  static engine = 'Firefox';
  static binary = '/usr/bin/firefox-esr';

  constructor(env = {}) {
    this.profile = mkdtempSync(join(tmpdir(), 'benice-firefox-'));
    writeFileSync(join(this.profile, 'user.js'),
      Object.entries(prefs).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join(''));
    this.process = spawn(process.env.FIREFOX || Firefox.binary,
      ['--headless', '--no-remote', '--profile', this.profile, '--remote-debugging-port=0', 'about:blank'],
      { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, ...env, MOZ_CRASHREPORTER_DISABLE: '1' } });
    this.pid = this.process.pid;
    this.nextId = 1;
    this.waiting = new Map();
  }

  async start() {
    const address = await new Promise((resolve, reject) => {
      let text = '';
      this.process.stderr.on('data', (c) => {
        text += c;
        const m = text.match(/WebDriver BiDi listening on (ws:\/\/\S+)/);
        if (m) resolve(m[1]);
      });
      this.process.once('exit', () => reject(new Error('firefox exited: ' + text.slice(-500))));
    });
    const WebSocket = webSocketClass();
    this.socket = new WebSocket(address + '/session');
    await new Promise((resolve, reject) => { this.socket.onopen = resolve; this.socket.onerror = reject; });
    this.socket.onmessage = (event) => {
      const message = JSON.parse(event.data);
      if (message.id && this.waiting.has(message.id)) {
        const { resolve, reject } = this.waiting.get(message.id);
        this.waiting.delete(message.id);
        if (message.type === 'error') reject(new Error(message.error + ': ' + message.message));
        else resolve(message.result);
      }
    };
    await this.send('session.new', { capabilities: {} });
  }

  send(method, params = {}) {
    const id = this.nextId++;
    this.socket.send(JSON.stringify({ id, method, params }));
    return answered(new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject })), method);
  }

  async open(url, viewport = null) {
    const { context } = await this.send('browsingContext.create', { type: 'tab' });
    const actions = (list) => this.send('input.performActions', { context, actions: list });
    const page = {
      ...pageBase(async (code) => {
        const r = await this.send('script.evaluate', { expression: wrapped(code), target: { context },
          awaitPromise: true, resultOwnership: 'none' });
        if (r.type === 'exception') throw new Error(r.exceptionDetails.text + ' ' + code);
        return r.result.value;
      }),
      goto: (address) => this.send('browsingContext.navigate', { context, url: address, wait: 'interactive' }),
      key: (name) => {
        const value = name === 'Enter' ? '\uE007' : name;
        return actions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }]);
      },
      tap: (x, y) => actions([{ type: 'pointer', id: 'finger', parameters: { pointerType: 'touch' },
        actions: [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y) }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }]),
      async screenshot() {
        return Buffer.from((await this.send('browsingContext.captureScreenshot', { context })).data, 'base64');
      },
      close: () => this.send('browsingContext.close', { context }),
    };
    page.send = this.send.bind(this);
    if (viewport) {
      await this.send('browsingContext.setViewport', { context, viewport: { width: viewport.width, height: viewport.height },
        devicePixelRatio: viewport.scale || 1 });
    }
    await page.goto(url);
    return page;
  }

  async close() {
    const exited = new Promise((r) => this.process.once('exit', r));
    if (this.socket) this.send('browser.close').catch(() => {});
    else this.process.kill('SIGTERM');
    const killer = setTimeout(() => this.process.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(killer);
    if (this.socket) this.socket.close();
    rmSync(this.profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
}
