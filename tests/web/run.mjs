// make web-test: the page in every browser engine on the machine, against the Linux program.
//   node tests/web/run.mjs SITE EXPECTED [NATIVE DATA]
// SITE: build/web; EXPECTED: the --seed 1 run's checksum lines; NATIVE and DATA: the
// Linux program and its data, for the runs that have no committed lines. WEB_ENGINES
// (chromium,firefox,webkit) picks engines; the screenshots go to SITE/../web-test/.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import { chosenEngines } from './engines.mjs';
import { serve, startSoundServer } from './host.mjs';
import { decodePng } from './png.mjs';
import { crc32 } from '../../web/crc32.mjs';

const [site, expectedFile, native, data] = process.argv.slice(2).map((p) => p && resolve(p));
const shots = join(dirname(site), 'web-test');
mkdirSync(shots, { recursive: true });
let passed = 0, failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (ok) passed++;
  else failures++;
}
const note = (what) => console.log('     ' + what);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));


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

// The Linux program's exit status and report line with its data changed.
function nativeReport(withhold, replace) {
  const dir = mkdtempSync(join(tmpdir(), 'benice-web-test-'));
  for (const f of readdirSync(data)) if (!withhold.includes(f)) cpSync(join(data, f), join(dir, f));
  for (const [f, bytes] of replace) writeFileSync(join(dir, f), bytes);
  try {
    execFileSync(native, ['--data', dir, '--headless'], { stdio: 'pipe' });
    return { code: 0, line: '' };
  } catch (e) {
    return { code: e.status, line: e.stderr.toString().trim() };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function virtualRun(browser, address) {
  const page = await browser.open(address);
  await page.waitFor('window.benice && benice.done', 120000);
  const result = await page.evaluate('({ log: benice.log, code: benice.exitCode, ms: benice.elapsedMs, errors: benice.errors })');
  await page.close();
  return { ...result, lines: result.log.split('\n') };
}

const field = (line, i) => line.split(',')[i];
const rows = (line) => Number(field(line, 3)) * 64 + Number(field(line, 4));
const rect = (id) => `JSON.parse(JSON.stringify(document.getElementById('${id}').getBoundingClientRect()))`;
const within = (r, w, h) => r.left >= 0 && r.top >= 0 && r.right <= w + 0.5 && r.bottom <= h + 0.5 && r.width > 0;

// What a visitor of the served page downloads, gzip-compressed: at most 3 MB.
{
  const files = (dir) => readdirSync(dir, { withFileTypes: true })
    .flatMap((e) => e.isDirectory() ? files(join(dir, e.name)) : [join(dir, e.name)]);
  const sizes = files(site).filter((f) => !f.endsWith('benice.html'))
    .map((f) => [relative(site, f), gzipSync(readFileSync(f), { level: 9 }).length]);
  const total = sizes.reduce((sum, [, n]) => sum + n, 0);
  check(total <= 3000000, `page weight ${total} bytes gzip-compressed (${sizes.length} files;` +
    ` wasm ${sizes.find(([n]) => n === 'benice.wasm')[1]}, data ${sizes.filter(([n]) => n.startsWith('data/')).reduce((s, [, n]) => s + n, 0)})`);
}

const want = readFileSync(expectedFile, 'utf8').trim().split('\n');
const musicMs = Number(want[want.length - 1].split(',')[1]);
// The virtual run's frame nearest to `ms` into the show.
const closest = (ms) => want.slice(1).reduce((best, line) =>
  Math.abs(Number(field(line, 1)) - ms) < Math.abs(Number(field(best, 1)) - ms) ? line : best);
const keyAt3000 = native ? nativeLines(['--seed', '1', '--press-key-at', '3000']) : null;
const keyAt200 = native ? nativeLines(['--seed', '1', '--press-key-at', '200']) : null;
const object = readFileSync(join(data ?? resolve('data'), 'peace1.fo'));
const faults = [
  { what: 'missing data file', withhold: ['peace1.fo'], replace: [],
    want: { code: 2, line: 'Runtime error 2: cannot open "peace1.fo": No such file or directory' } },
  { what: 'broken data file', withhold: [], replace: [['peace1.fo', object.subarray(0, 100)]], want: null },
];
for (const f of faults) if (native) f.want = nativeReport(f.withhold, f.replace);

// Each part of an engine's tests on its own: one that throws fails and the next goes on,
// and pages it left open (a show still playing, its sound) are closed first.
// A part that throws (a driver that timed out, a page process that died: WebKitGTK's
// does now and then under Xvfb, in Mesa's software rasteriser) is tried once more in a
// browser started anew; what it checked counts again, and a second throw fails it.
const openPages = new Set();
let running = null;
async function part(what, body) {
  for (let attempt = 1; ; attempt++) {
    try {
      await body();
      return;
    } catch (e) {
      if (attempt === 1 && running) {
        note(`${what}: ${e.message}: the browser is started again and the part tried once more`);
        openPages.clear();
        await running.close().catch(() => {});
        await running.start();
        continue;
      }
      check(false, `${what}: ${e.message}`);
      return;
    } finally {
      for (const page of openPages) await page.close().catch(() => {});
      openPages.clear();
    }
  }
}

async function engineTests(Engine, engine, base) {
  const browser = {
    async open(...args) {
      const page = await engine.open(...args);
      const close = page.close;
      page.close = () => { openPages.delete(page); return close(); };
      openPages.add(page);
      return page;
    },
  };
  const name = Engine.engine;
  const shot = (what, bytes) => {
    const file = join(shots, `${name.toLowerCase()}-${what}.png`);
    writeFileSync(file, bytes);
    return file;
  };

  await part('virtual run', async () => {
    // The whole show in virtual time, every frame against the Linux program's.
    const run = await virtualRun(browser, `${base}/index.html?virtual&seed=1`);
    check(run.code === 0 && run.errors.length === 0, `virtual run ends with exit 0 (${run.code}) ${run.errors.join(' ')}`);
    compare(run.lines, want, 'virtual run, seed 1');
    note(`virtual run: ${(run.ms / 1000).toFixed(2)} s for ${(musicMs / 1000).toFixed(1)} s of show,` +
      ` ${(musicMs / run.ms).toFixed(1)}x real time`);
    // A key part-way: every remaining effect shows one frame, then "be nice.".
    if (keyAt3000) compare((await virtualRun(browser, `${base}/index.html?virtual&seed=1&press-key-at=3000`)).lines, keyAt3000, 'virtual run, key at frame 3000');
  });

  await part('live page', async () => {
    // Started with a key, ten seconds of the first effect with sound.
    const page = await browser.open(`${base}/index.html`);
    await page.waitFor('!document.getElementById("panel").hidden', 20000);
    await page.evaluate('localStorage.clear(); document.getElementById("sound").checked = true');
    await page.key('Enter');
    const started = Date.now();
    const status = () => page.evaluate(`({ frame: benice.frame, audio: benice.audio && benice.audio.state,
      audioTime: benice.audio ? benice.audio.currentTime : 0, width: innerWidth, height: innerHeight, sound: benice.sound,
      rect: ${rect('screen')}, button: ${rect('fullscreen')} })`);

    // Three seconds in: the first effect, at 4:3, filling the page, black around it.
    await page.waitFor('benice.frame && Number(benice.frame.split(",")[1]) >= 3000', 20000);
    let state = await status();
    const early = { audioTime: state.audioTime, at: Date.now() };
    check(field(state.frame, 2) === 'trail', `live page shows the first effect (${state.frame})`);
    const r = state.rect;
    check(Math.abs(r.width * 3 - r.height * 4) <= 4 && (r.width >= state.width * 0.85 || r.height >= state.height * 0.85) &&
      Math.abs(r.left * 2 + r.width - state.width) <= 2 && Math.abs(r.top * 2 + r.height - state.height) <= 2,
      `canvas is 4:3, centred and fills the page (${r.width}x${r.height} in ${state.width}x${state.height})`);
    const bytes = await page.screenshot();
    shot('live', bytes);
    const picture = decodePng(bytes);
    const lit = (x, y) => { const i = (y * picture.width + x) * picture.channels; return picture.data[i] + picture.data[i + 1] + picture.data[i + 2] > 0; };
    const scale = picture.width / state.width;
    let inside = 0, outside = 0;
    for (let y = 0; y < picture.height; y += 2) {
      for (let x = 0; x < picture.width; x += 2) {
        const cx = x / scale, cy = y / scale;
        const inCanvas = cx >= r.left && cx < r.left + r.width && cy >= r.top && cy < r.top + r.height;
        const near = cx >= r.left - 2 && cx < r.left + r.width + 2 && cy >= r.top - 2 && cy < r.top + r.height + 2;
        const b = state.button;
        const button = cx >= b.left - 2 && cx < b.right + 2 && cy >= b.top - 2 && cy < b.bottom + 2;
        if (inCanvas && lit(x, y)) inside++;
        if (!near && !button && lit(x, y)) outside++;
      }
    }
    check(inside > 1000 && outside === 0, `screenshot: ${inside} lit pixels in the canvas, ${outside} outside it`);

    // Ten seconds in: sound runs from the worklet, and the music clock is where the virtual run has it.
    await sleep(Math.max(0, 10000 - (Date.now() - started)));
    state = await status();
    note(`live state after 10 s: audio ${state.audio} at ${state.audioTime.toFixed(2)} s, frame ${state.frame},` +
      ` ${state.sound.path} path, ${state.sound.blocks} blocks, ${state.sound.underruns} underruns (${state.sound.gapMs.toFixed(0)} ms of silence)`);
    // Running at the pace of the wall clock since the first check (a loaded machine's
    // sound server may take seconds to start it).
    const wall = (Date.now() - early.at) / 1000, heard = state.audioTime - early.audioTime;
    check(state.audio === 'running' && heard >= wall * 0.8 && heard <= wall * 1.2,
      `audio context runs (${state.audio}, ${heard.toFixed(2)} s of its time in ${wall.toFixed(2)} s, at ${state.audioTime.toFixed(1)} s)`);
    check(state.sound.path === 'worklet' && state.sound.blocks > 100, `the sound comes from the audio worklet (${state.sound.path}, ${state.sound.blocks} blocks)`);
    // The music, and the picture with it, is late by the time the audio context took to
    // start (a loaded machine's sound server) and by the silence the worklet played for
    // want of blocks (a stalled page): the virtual run is taken that much earlier.
    const liveMs = Number(field(state.frame, 1));
    const lateMs = Math.max(0, liveMs - state.audioTime * 1000) + state.sound.gapMs;
    const near = closest(liveMs - lateMs);
    check(field(state.frame, 2) === field(near, 2) && Math.abs(rows(state.frame) - rows(near)) <= 3,
      `after 10 s the live show is at ${state.frame}, the virtual run ${lateMs.toFixed(0)} ms before at ${near}`);

    // Any key ends it: one frame per remaining effect, "be nice." for two seconds, then the offer to play again.
    await page.key('x');
    await page.waitFor('benice.done', 10000);
    const end = await page.evaluate('({ code: benice.exitCode, again: !document.getElementById("ended").hidden })');
    check(end.code === 0 && end.again, `a key ends the live show (exit ${end.code}) and the page offers to play again`);

    // Playing again, set up without sound at 22050 Hz: the steady clock keeps the music's
    // time, and a new visit finds the set-up as it was left.
    await page.evaluate(`document.getElementById("again").click();
      for (const [id, key, value] of [['sound', 'checked', false], ['rate', 'value', '22050']]) {
        const e = document.getElementById(id); e[key] = value; e.dispatchEvent(new Event('change'));
      }`);
    await page.waitFor('!document.getElementById("panel").hidden', 5000);
    await page.key('Enter');
    await page.waitFor('!benice.done && benice.frame && Number(benice.frame.split(",")[1]) >= 3000', 20000);
    state = await status();
    const again = closest(Number(field(state.frame, 1)));
    check(state.audio === null && field(state.frame, 2) === field(again, 2) && Math.abs(rows(state.frame) - rows(again)) <= 3,
      `played again without sound: at ${state.frame}, the virtual run at ${again}`);
    await page.close();
    const next = await browser.open(`${base}/index.html`);
    await next.waitFor('!document.getElementById("panel").hidden', 20000);
    const kept = await next.evaluate('[document.getElementById("sound").checked, document.getElementById("rate").value]');
    check(kept[0] === false && kept[1] === '22050', `a new visit finds the set-up as left: sound ${kept[0]}, ${kept[1]} Hz`);
    await next.evaluate('localStorage.clear()');
    await next.close();

    // Where the worklet is missing, the script processor plays (asked for here).
    const fallback = await browser.open(`${base}/index.html?audio=script`);
    await fallback.waitFor('!document.getElementById("panel").hidden', 20000);
    await fallback.key('Enter');
    const played = await fallback.waitFor('benice.frame && Number(benice.frame.split(",")[1]) >= 3000 && ' +
      '{ frame: benice.frame, audio: benice.audio && benice.audio.state, sound: benice.sound }', 20000);
    await fallback.key('x');
    const ends = await fallback.waitFor('benice.done && { code: benice.exitCode }', 10000);
    check(played.audio === 'running' && played.sound.path === 'script' && played.sound.blocks > 20 && ends.code === 0,
      `audio=script: the script processor plays (${played.sound.path}, ${played.sound.blocks} blocks at ${played.frame}), a key ends it`);
    await fallback.close();
  });

  await part('error pages', async () => {
    // A data file that does not come, or comes cut short: the page shows the Linux
    // program's report line and ends with its exit status.
    for (const { what, withhold, replace, want: expected } of faults) {
      if (!expected) continue;  // nothing to compare with without the Linux program
      const server = await serve(site, new Set(withhold.map((f) => 'data/' + f)),
        new Map(replace.map(([f, bytes]) => ['data/' + f, bytes])));
      try {
        const page = await browser.open(`http://127.0.0.1:${server.address().port}/index.html`);
        await page.waitFor('!document.getElementById("panel").hidden', 20000);
        await page.key('Enter');
        await page.waitFor('benice.done', 20000);
        const shown = await page.evaluate('({ code: benice.exitCode, text: document.getElementById("report").textContent })');
        check(shown.code === expected.code && shown.text === expected.line,
          `${what}: exit ${shown.code}, page says "${shown.text}" (Linux: ${expected.code}, "${expected.line}")`);
        await page.close();
      } finally {
        await server.stop();
      }
    }

    // A report wider than the page wraps inside it, and Play again stays in view.
    const page = await browser.open(`${base}/index.html?seed=${'9'.repeat(5000)}`);
    await page.waitFor('!document.getElementById("panel").hidden', 20000);
    await page.key('Enter');
    await page.waitFor('benice.done && !document.getElementById("ended").hidden', 20000);
    const shown = await page.evaluate(`({ code: benice.exitCode, text: document.getElementById('report').textContent,
      w: innerWidth, h: innerHeight, panel: ${rect('ended')}, again: ${rect('again')}, report: ${rect('report')},
      scroll: document.documentElement.scrollWidth })`);
    check(shown.code === 2 && shown.text.startsWith("benice: invalid option '--seed 9999") && within(shown.panel, shown.w, shown.h) &&
      within(shown.again, shown.w, shown.h) && shown.report.height > 100 && shown.scroll <= shown.w,
      `a 5000-digit bad seed: exit ${shown.code}, its line wraps in a panel of ${Math.round(shown.panel.width)}x${Math.round(shown.panel.height)}` +
      ` in ${shown.w}x${shown.h}, Play again at ${Math.round(shown.again.left)},${Math.round(shown.again.top)}`);
    shot('long-error', await page.screenshot());
    await page.close();
  });

  await part('files that do not come', async () => {
    // The served page without its WebAssembly, and index.html opened from disk: the page
    // says at once why it cannot play (or, where the engine lets a page from disk read
    // the files beside it, plays).
    const server = await serve(site, new Set(['benice.wasm']));
    try {
      for (const [what, address, why, hint] of [
        ['served without benice.wasm', `http://127.0.0.1:${server.address().port}/index.html`, /^benice\.wasm: HTTP 404/, 'trouble-served'],
        ['index.html from disk', pathToFileURL(join(site, 'index.html')).href, /./, 'trouble-disk'],
      ]) {
        const page = await browser.open(address);
        const t0 = Date.now();
        const shown = await page.waitFor(`(!document.getElementById('trouble').hidden || !document.getElementById('panel').hidden) &&
          { why: benice.trouble, hint: !document.getElementById('${hint}').hidden, panel: document.getElementById('panel').hidden }`, 10000);
        if (hint === 'trouble-disk' && !shown.panel) note(`${what}: this engine lets the page read its files from disk; it plays`);
        else check(why.test(shown.why) && shown.hint && shown.panel, `${what}: the page says at once (${Date.now() - t0} ms) "${shown.why}"`);
        if (hint === 'trouble-disk') shot('from-disk', await page.screenshot());
        await page.close();
      }
    } finally {
      await server.stop();
    }
    // The single-file page from disk plays: frames as the Linux program's.
    if (keyAt200) {
      const run = await virtualRun(browser, pathToFileURL(join(site, 'benice.html')).href + '?virtual&seed=1&press-key-at=200');
      compare(run.lines, keyAt200, 'benice.html from disk, virtual run with a key at frame 200');
    }
    const page = await browser.open(pathToFileURL(join(site, 'benice.html')).href);
    await page.waitFor('!document.getElementById("panel").hidden', 20000);
    await page.key('Enter');
    const state = await page.waitFor('benice.frame && Number(benice.frame.split(",")[1]) >= 2000 && ' +
      '{ frame: benice.frame, audio: benice.audio && benice.audio.state, path: benice.sound.path }', 20000);
    check(state.audio === 'running' && state.path === 'worklet',
      `benice.html from disk plays live: ${state.frame}, audio ${state.audio} through the ${state.path}`);
    await page.close();
  });

  await part('phone', async () => {
    // 390x844, touch: the start panel within the page, the picture 4:3 across its width,
    // a tap ends the show.
    const page = await browser.open(`${base}/index.html`, { width: 390, height: 844, scale: 3, touch: true });
    await page.waitFor('!document.getElementById("panel").hidden', 20000);
    const setup = await page.evaluate(`({ w: innerWidth, h: innerHeight, panel: ${rect('panel')}, start: ${rect('start')},
      coarse: matchMedia('(pointer: coarse)').matches,
      hint: [...document.querySelectorAll('.hint')].find((e) => e.offsetParent).textContent.trim() })`);
    shot('phone-panel', await page.screenshot());
    if (setup.w !== 390) note(`phone: this engine's window is at least ${setup.w} px wide; the checks take that width`);
    check(within(setup.panel, setup.w, setup.h) && (!setup.coarse || (setup.start.height >= 40 && /Tap/.test(setup.hint))),
      `phone: the start panel (${Math.round(setup.panel.width)}x${Math.round(setup.panel.height)}) fits ${setup.w}x${setup.h}` +
      (setup.coarse ? `, Start ${Math.round(setup.start.height)} px tall, hint "${setup.hint.slice(0, 20)}…"` : ', no coarse pointer here'));
    await page.tap(setup.start.left + setup.start.width / 2, setup.start.top + setup.start.height / 2);
    await page.waitFor('benice.frame && Number(benice.frame.split(",")[1]) >= 3000', 20000);
    const state = await page.evaluate(`({ w: innerWidth, h: innerHeight, r: ${rect('screen')}, frame: benice.frame })`);
    shot('phone-show', await page.screenshot());
    const r = state.r;
    // Whole multiples of 4 device pixels: up to 3 of them are left at the side.
    check(Math.abs(r.width * 3 - r.height * 4) <= 4 && r.width >= state.w - 4 && r.width <= state.w,
      `phone: the picture is ${r.width.toFixed(1)}x${r.height.toFixed(1)}, 4:3 across the ${state.w} px width (${state.frame})`);
    await page.tap(state.w / 2, state.h / 2);
    const end = await page.waitFor('benice.done && !document.getElementById("ended").hidden && { code: benice.exitCode }', 10000);
    check(end.code === 0, `phone: a tap ends the show (exit ${end.code})`);
    await page.close();
  });

  await part('offline', async () => {
    // Loaded once, the page plays with its server gone: a short virtual run, frames as the Linux program's.
    if (!keyAt200) return;
    const server = await serve(site);
    const origin = `http://127.0.0.1:${server.address().port}`;
    const page = await browser.open(`${origin}/index.html`);
    await page.waitFor('!document.getElementById("panel").hidden && benice.offline', 20000);
    // Its manifest, for a home screen: the icons it names are there, of the sizes it says.
    const manifest = await page.evaluate(`(async () => {
      const m = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
      const icons = await Promise.all(m.icons.map((icon) => new Promise((resolve) => {
        const image = new Image();
        image.onload = () => resolve([icon.sizes, image.naturalWidth + 'x' + image.naturalHeight]);
        image.onerror = () => resolve([icon.sizes, 'none']);
        image.src = new URL(icon.src, document.baseURI).href;
      })));
      return { name: m.name, start: new URL(m.start_url, document.baseURI).href, icons };
    })()`);
    check(manifest.name === 'benice' && manifest.start === `${origin}/index.html` && manifest.icons.length >= 2 &&
      manifest.icons.every(([sizes, got]) => sizes === got), `manifest: ${manifest.name}, icons ${manifest.icons.map(([, got]) => got).join(', ')}`);
    if (page.installabilityErrors) {
      const errors = await page.installabilityErrors();
      check(errors.length === 0, `${name} would add the page to a home screen (${errors.join(', ') || 'no objection'})`);
    }
    await server.stop();
    await page.goto(`${origin}/index.html?virtual&seed=1&press-key-at=200`);
    await page.waitFor('location.search.includes("virtual") && window.benice && benice.done', 60000);
    const run = await page.evaluate('({ log: benice.log, controlled: !!navigator.serviceWorker.controller })');
    compare(run.log.split('\n'), keyAt200, `offline, server stopped (page from its service worker: ${run.controlled})`);
    await page.close();
  });
}

const sound = await startSoundServer();
if (!sound) note('no pulseaudio: the live pages run without a sound server');
try {
  for (const { Engine, missing } of chosenEngines()) {
    if (missing) {
      console.log(`skip ${Engine.engine}: ${missing} is not installed (make web-deps installs it)`);
      continue;
    }
    console.log(`---- ${Engine.engine}`);
    const browser = new Engine(sound ? sound.env : {});
    const server = await serve(site);
    try {
      await browser.start();
      running = browser;
      await engineTests(Engine, browser, `http://127.0.0.1:${server.address().port}`);
    } catch (e) {
      check(false, `${Engine.engine}: ${e.message}`);
    } finally {
      running = null;
      await browser.close();
      await server.stop();
    }
  }
} finally {
  if (sound) await sound.stop();
}

console.log(`web: ${passed} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
