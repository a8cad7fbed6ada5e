// make web-test: the page in headless Chromium against the Linux program.
//   node tests/web/run.mjs SITE EXPECTED [NATIVE DATA]
// SITE: build/web; EXPECTED: the --seed 1 run's checksum lines; NATIVE and DATA: the
// Linux program and its data, for the runs that have no committed lines.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { Browser, decodePng, serve } from './browser.mjs';

const [site, expectedFile, native, data] = process.argv.slice(2).map((p) => p && resolve(p));
let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
}

// zlib's CRC-32 (node's own comes only with newer versions than Debian's).
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// Lines of one run compared with the expected ones: how many, how many alike, the first that is not.
function compare(got, want, what) {
  let same = 0, first = -1;
  for (let i = 0; i < Math.max(got.length, want.length); i++) {
    if (got[i] === want[i]) same++;
    else if (first < 0) first = i;
  }
  const frames = want.length - 1;
  check(first < 0, `${what}: ${frames} frames compared, ${Math.max(same - 1, 0)} identical` +
    (first < 0 ? '' : `; first difference at line ${first + 1}: page "${got[first]}", Linux "${want[first]}"`));
}

// The Linux program's checksum lines of a virtual run, from its --frames PNGs and --trace.
function nativeLines(args) {
  const dir = mkdtempSync(join(tmpdir(), 'benice-web-test-'));
  try {
    execFileSync(native, ['--data', data, '--frames', dir, '--trace', join(dir, 't.csv'), ...args], { stdio: 'ignore' });
    const trace = readFileSync(join(dir, 't.csv'), 'utf8').trim().split('\n');
    const lines = [trace[0] + ',pixels_crc,dac_crc'];
    for (const row of trace.slice(1)) {
      const png = decodePng(readFileSync(join(dir, `frame-${row.split(',')[0].padStart(6, '0')}.png`)));
      const dac = Buffer.from(png.palette.map((v) => v >> 2));
      const hex = (n) => (n >>> 0).toString(16).padStart(8, '0');
      lines.push(`${row},${hex(crc32(png.data))},${hex(crc32(dac))}`);
    }
    return lines;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function virtualRun(browser, base, query) {
  const page = await browser.open(`${base}/index.html?virtual&${query}`);
  await page.waitFor('window.benice && benice.done', 120000);
  const result = await page.evaluate('({ log: benice.log, code: benice.exitCode, ms: benice.elapsedMs, errors: benice.errors })');
  return { ...result, lines: result.log.split('\n') };
}

// What a visitor downloads, gzip-compressed: at most 3 MB.
{
  const files = (dir) => readdirSync(dir, { withFileTypes: true })
    .flatMap((e) => e.isDirectory() ? files(join(dir, e.name)) : [join(dir, e.name)]);
  const sizes = files(site).map((f) => [relative(site, f), gzipSync(readFileSync(f), { level: 9 }).length]);
  const total = sizes.reduce((sum, [, n]) => sum + n, 0);
  check(total <= 3000000, `page weight ${total} bytes gzip-compressed (${sizes.length} files;` +
    ` wasm ${sizes.find(([n]) => n === 'benice.wasm')[1]}, data ${sizes.filter(([n]) => n.startsWith('data/')).reduce((s, [, n]) => s + n, 0)})`);
}

const browser = new Browser();
const server = await serve(site);
const base = `http://127.0.0.1:${server.address().port}`;
try {
  // The whole show in virtual time, every frame against the Linux program's.
  const want = readFileSync(expectedFile, 'utf8').trim().split('\n');
  const run = await virtualRun(browser, base, 'seed=1');
  check(run.code === 0 && run.errors.length === 0, `virtual run ends with exit 0 (${run.code}) ${run.errors.join(' ')}`);
  compare(run.lines, want, 'virtual run, seed 1');
  const musicMs = Number(want[want.length - 1].split(',')[1]);
  console.log(`     virtual run: ${(run.ms / 1000).toFixed(2)} s for ${(musicMs / 1000).toFixed(1)} s of show,` +
    ` ${(musicMs / run.ms).toFixed(1)}x real time`);

  // A key part-way: every remaining effect shows one frame, then "be nice.".
  if (native) {
    const pressed = await virtualRun(browser, base, 'seed=1&press-key-at=3000');
    compare(pressed.lines, nativeLines(['--seed', '1', '--press-key-at', '3000']), 'virtual run, key at frame 3000');
  }

  // The live page: started with a key, ten seconds of the first effect with sound.
  const page = await browser.open(`${base}/index.html`);
  await page.waitFor('!document.getElementById("panel").hidden', 20000);
  const key = (type, key, code, keyCode) => page.send('Input.dispatchKeyEvent',
    { type, key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode, text: type === 'keyDown' ? '\r' : undefined });
  await key('keyDown', 'Enter', 'Enter', 13);
  await key('keyUp', 'Enter', 'Enter', 13);
  const started = Date.now();
  const status = (what) => page.evaluate(`({ frame: benice.frame, audio: benice.audio && benice.audio.state,
    audioTime: benice.audio ? benice.audio.currentTime : 0, width: innerWidth, height: innerHeight,
    rect: JSON.parse(JSON.stringify(document.getElementById('screen').getBoundingClientRect())),
    button: JSON.parse(JSON.stringify(document.getElementById('fullscreen').getBoundingClientRect())) })`);
  const field = (line, i) => line.split(',')[i];
  const rows = (line) => Number(field(line, 3)) * 64 + Number(field(line, 4));
  // The virtual run's frame nearest to `ms` into the show.
  const closest = (ms) => want.slice(1).reduce((best, line) =>
    Math.abs(Number(field(line, 1)) - ms) < Math.abs(Number(field(best, 1)) - ms) ? line : best);

  // Three seconds in: the first effect, at 4:3, filling the page, black around it.
  await page.waitFor('benice.frame && Number(benice.frame.split(",")[1]) >= 3000', 20000);
  let state = await status();
  const bytes = Buffer.from((await page.send('Page.captureScreenshot', { format: 'png' })).data, 'base64');
  if (process.env.WEB_TEST_SCREENSHOT) (await import('node:fs')).writeFileSync(process.env.WEB_TEST_SCREENSHOT, bytes);
  const shot = decodePng(bytes);
  check(field(state.frame, 2) === 'trail', `live page shows the first effect (${state.frame})`);
  const r = state.rect;
  check(Math.abs(r.width * 3 - r.height * 4) <= 4 && (r.width >= state.width * 0.85 || r.height >= state.height * 0.85) &&
    Math.abs(r.left * 2 + r.width - state.width) <= 2 && Math.abs(r.top * 2 + r.height - state.height) <= 2,
    `canvas is 4:3, centred and fills the page (${r.width}x${r.height} in ${state.width}x${state.height})`);
  const lit = (x, y) => { const i = (y * shot.width + x) * shot.channels; return shot.data[i] + shot.data[i + 1] + shot.data[i + 2] > 0; };
  const scale = shot.width / state.width;
  let inside = 0, outside = 0;
  for (let y = 0; y < shot.height; y += 2) {
    for (let x = 0; x < shot.width; x += 2) {
      const cx = x / scale, cy = y / scale;
      const within = cx >= r.left && cx < r.left + r.width && cy >= r.top && cy < r.top + r.height;
      const near = cx >= r.left - 2 && cx < r.left + r.width + 2 && cy >= r.top - 2 && cy < r.top + r.height + 2;
      const b = state.button;
      const button = cx >= b.left - 2 && cx < b.right + 2 && cy >= b.top - 2 && cy < b.bottom + 2;
      if (within && lit(x, y)) inside++;
      if (!near && !button && lit(x, y)) outside++;
    }
  }
  check(inside > 1000 && outside === 0, `screenshot: ${inside} lit pixels in the canvas, ${outside} outside it`);

  // Ten seconds in: sound runs, and the music clock is where the virtual run has it.
  await new Promise((resolve) => setTimeout(resolve, Math.max(0, 10000 - (Date.now() - started))));
  state = await status();
  check(state.audio === 'running' && state.audioTime > 5, `audio context runs (${state.audio}, ${state.audioTime.toFixed(1)} s)`);
  const t = Number(field(state.frame, 1));
  const near = closest(t);
  check(field(state.frame, 2) === field(near, 2) && Math.abs(rows(state.frame) - rows(near)) <= 3,
    `after 10 s the live show is at ${state.frame}, the virtual run at ${near}`);

  // Any key ends it: one frame per remaining effect, "be nice." for two seconds, then the offer to play again.
  await page.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'x', code: 'KeyX', text: 'x', windowsVirtualKeyCode: 88 });
  await page.waitFor('benice.done', 10000);
  const end = await page.evaluate('({ code: benice.exitCode, again: !document.getElementById("ended").hidden })');
  check(end.code === 0 && end.again, `a key ends the live show (exit ${end.code}) and the page offers to play again`);

  // Playing again starts a fresh show from the start panel; without sound the steady
  // clock keeps the music's time.
  await page.evaluate('document.getElementById("again").click(); document.getElementById("sound").checked = false');
  await page.waitFor('!document.getElementById("panel").hidden', 5000);
  await key('keyDown', 'Enter', 'Enter', 13);
  await key('keyUp', 'Enter', 'Enter', 13);
  await page.waitFor('!benice.done && benice.frame && Number(benice.frame.split(",")[1]) >= 3000', 20000);
  state = await status();
  const again = closest(Number(field(state.frame, 1)));
  check(state.audio === null && field(state.frame, 2) === field(again, 2) && Math.abs(rows(state.frame) - rows(again)) <= 3,
    `played again without sound: at ${state.frame}, the virtual run at ${again}`);
} finally {
  await browser.close();
  server.close();
}

// A data file that does not come, or comes cut short: the page shows the Linux program's
// report line and ends with its exit status.
const object = readFileSync(join(data ?? resolve('data'), 'peace1.fo'));
for (const { what, withhold, replace, line, code } of [
  { what: 'missing data file', withhold: ['peace1.fo'], replace: [], code: 2,
    line: 'Runtime error 2: cannot open "peace1.fo": No such file or directory' },
  { what: 'broken data file', withhold: [], replace: [['peace1.fo', object.subarray(0, 100)]], code: null, line: null },
]) {
  let want = { code, line };
  if (native) {
    const dir = mkdtempSync(join(tmpdir(), 'benice-web-test-'));
    for (const f of readdirSync(data)) if (!withhold.includes(f)) cpSync(join(data, f), join(dir, f));
    for (const [f, bytes] of replace) writeFileSync(join(dir, f), bytes);
    try {
      execFileSync(native, ['--data', dir, '--headless'], { stdio: 'pipe' });
      want = { code: 0, line: '' };
    } catch (e) {
      want = { code: e.status, line: e.stderr.toString().trim() };
    }
    rmSync(dir, { recursive: true, force: true });
  }
  if (want.line === null) continue;  // nothing to compare with without the Linux program
  const browser2 = new Browser();
  const server2 = await serve(site, new Set(withhold.map((f) => 'data/' + f)),
    new Map(replace.map(([f, bytes]) => ['data/' + f, bytes])));
  try {
    const page = await browser2.open(`http://127.0.0.1:${server2.address().port}/index.html`);
    await page.waitFor('!document.getElementById("panel").hidden', 20000);
    await page.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' });
    await page.waitFor('benice.done', 20000);
    const shown = await page.evaluate('({ code: benice.exitCode, text: document.getElementById("report").textContent })');
    check(shown.code === want.code && shown.text === want.line,
      `${what}: exit ${shown.code}, page says "${shown.text}" (Linux: ${want.code}, "${want.line}")`);
  } finally {
    await browser2.close();
    server2.close();
  }
}

console.log(failures ? `${failures} web test(s) failed` : 'all web tests passed');
process.exit(failures ? 1 : 0);
