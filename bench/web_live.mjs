// The live page in each browser engine: its CPU (the browser's processes, from /proc, over
// SECONDS, default 30), and the sound's underruns a minute with either audio path while a
// timer keeps the main thread busy in 30 ms slices (30 ms of every 50).
//   node bench/web_live.mjs [SITE] [SECONDS]
import { resolve } from 'node:path';
import { chosenEngines } from '../tests/web/engines.mjs';
import { serve, startSoundServer, treeCpuSeconds } from '../tests/web/host.mjs';

const site = resolve(process.argv[2] || 'build/web');
const seconds = Number(process.argv[3] || 30);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const burner = 'window.burner = setInterval(() => { const end = performance.now() + 30; while (performance.now() < end); }, 50)';

async function live(browser, base, query) {
  const page = await browser.open(`${base}/index.html?${query}`);
  await page.waitFor('!document.getElementById("panel").hidden', 20000);
  await page.evaluate('document.getElementById("sound").checked = true');
  await page.key('Enter');
  await page.waitFor('benice.frame && benice.sound.blocks > 10', 20000);
  await sleep(2000);
  return page;
}
const reading = (page) => page.evaluate('({ frame: benice.frame, audio: benice.audio && benice.audio.state, sound: benice.sound })');
async function end(page) {
  await page.key('x');
  await page.waitFor('benice.done', 20000);
  await page.close();
}

const sound = await startSoundServer();
if (!sound) console.log('no pulseaudio: the audio contexts may not run');
const server = await serve(site);
const base = `http://127.0.0.1:${server.address().port}`;
const rows = [];
try {
  for (const { Engine, missing } of chosenEngines()) {
    if (missing) {
      console.log(`skip ${Engine.engine}: ${missing} is not installed`);
      continue;
    }
    const browser = new Engine(sound ? sound.env : {});
    try {
      await browser.start();
      // CPU of the idle-but-for-the-show page.
      let page = await live(browser, base, '');
      // An engine under an X server of its own has its picture drawn there too: counted apart.
      const xPid = browser.display ? browser.display.pid : 0;
      const cpu0 = treeCpuSeconds(browser.pid), x0 = xPid ? treeCpuSeconds(xPid) : 0, t0 = Date.now(), before = await reading(page);
      await sleep(seconds * 1000);
      const elapsed = (Date.now() - t0) / 1000;
      const cpu = (treeCpuSeconds(browser.pid) - cpu0) / elapsed, x = xPid ? (treeCpuSeconds(xPid) - x0) / elapsed : null;
      const after = await reading(page);
      const frames = Number(after.frame.split(',')[0]) - Number(before.frame.split(',')[0]);
      console.log(`${Engine.engine}: live after ${seconds + 2} s: audio ${after.audio}, ${after.frame}`);
      const idle = (after.sound.underruns - before.sound.underruns) * 60 / seconds;
      await end(page);
      const row = { engine: Engine.engine, cpu: `${(cpu * 100).toFixed(0)}%` + (x === null ? '' : ` +${(x * 100).toFixed(0)}% X`), fps: (frames / seconds).toFixed(1), idle: `${idle.toFixed(1)} (${after.sound.path})` };
      // Underruns a minute with the main thread busy.
      for (const path of ['worklet', 'script']) {
        page = await live(browser, base, 'audio=' + path);
        const a = await reading(page);
        await page.evaluate(burner);
        await sleep(seconds * 1000);
        const b = await reading(page);
        await page.evaluate('clearInterval(window.burner)');
        await end(page);
        row[path] = b.sound.path === path ? ((b.sound.underruns - a.sound.underruns) * 60 / seconds).toFixed(1) : `(${b.sound.path})`;
      }
      rows.push(row);
      console.log(JSON.stringify(row));
    } finally {
      await browser.close();
    }
  }
} finally {
  await server.stop();
  if (sound) await sound.stop();
}
console.log(`\nengine     CPU of a core (${seconds} s)  frames/s  underruns/min: idle      busy: worklet  busy: script`);
for (const r of rows) {
  console.log(`${r.engine.padEnd(10)} ${r.cpu.padEnd(22)} ${r.fps.padStart(8)}  ${r.idle.padStart(20)}  ${r.worklet.padStart(13)}  ${r.script.padStart(12)}`);
}
