// Headless Chromium driven over its DevTools pipe.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { answered, pageBase, wrapped } from './page.mjs';

export class Chromium {
  static engine = 'Chromium';
  static binary = '/usr/bin/chromium';

  constructor(env = {}) {
    this.profile = mkdtempSync(join(tmpdir(), 'benice-chromium-'));
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=no-user-gesture-required', '--window-size=1280,720',
      '--remote-debugging-pipe', '--user-data-dir=' + this.profile, 'about:blank'];
    if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
    this.process = spawn(process.env.CHROMIUM || Chromium.binary, args,
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], env: { ...process.env, ...env } });
    this.pid = this.process.pid;
    this.process.stderr.on('data', () => {});
    this.nextId = 1;
    this.waiting = new Map();
    let buffer = '';
    this.process.stdio[4].on('data', (chunk) => {
      buffer += chunk.toString();
      let end;
      while ((end = buffer.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        if (message.id && this.waiting.has(message.id)) {
          const { resolve, reject } = this.waiting.get(message.id);
          this.waiting.delete(message.id);
          if (message.error) reject(new Error(message.error.message));
          else resolve(message.result);
        }
      }
    });
  }

  async start() {}

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    this.process.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
    return answered(new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject })), method);
  }

  // A new tab at `url`; `viewport` {width, height, scale, touch} makes it a phone.
  async open(url, viewport = null) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const send = (method, params) => this.send(method, params, sessionId);
    const page = {
      ...pageBase(async (code) => {
        const r = await send('Runtime.evaluate', { expression: wrapped(code), returnByValue: true, awaitPromise: true });
        if (r.exceptionDetails) throw new Error((r.exceptionDetails.exception?.description || r.exceptionDetails.text) + ' ' + code);
        return r.result.value;
      }),
      send,
      goto: (address) => send('Page.navigate', { url: address }),
      async key(name) {
        const [key, code, keyCode, text] = name === 'Enter' ? ['Enter', 'Enter', 13, '\r'] : [name, 'Key' + name.toUpperCase(), name.toUpperCase().charCodeAt(0), name];
        await send('Input.dispatchKeyEvent', { type: 'keyDown', key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode, text });
        await send('Input.dispatchKeyEvent', { type: 'keyUp', key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode });
      },
      async tap(x, y) {
        await send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
        await send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      },
      async screenshot() {
        return Buffer.from((await send('Page.captureScreenshot', { format: 'png' })).data, 'base64');
      },
      close: () => this.send('Target.closeTarget', { targetId }),
      // What keeps the page from being added to a home screen, in the browser's words.
      installabilityErrors: async () => (await send('Page.getInstallabilityErrors')).installabilityErrors
        .map((e) => e.errorId),
    };
    await send('Page.enable');
    if (viewport) {
      await send('Emulation.setDeviceMetricsOverride', { width: viewport.width, height: viewport.height,
        deviceScaleFactor: viewport.scale || 1, mobile: !!viewport.touch });
      if (viewport.touch) await send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    }
    await page.goto(url);
    return page;
  }

  async close() {
    const exited = new Promise((r) => this.process.once('exit', r));
    // Asked to close, it ends its helper processes too before it exits (without a reply).
    this.send('Browser.close').catch(() => {});
    const killer = setTimeout(() => this.process.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(killer);
    // Its helper processes may still be writing there for a moment.
    rmSync(this.profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
}
