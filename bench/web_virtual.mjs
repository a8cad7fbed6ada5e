// The whole show in virtual time in the web page, in headless Chromium: the page's own
// time for the run, as min and median of RUNS (default 5).
//   node bench/web_virtual.mjs [SITE] [RUNS]
import { resolve } from 'node:path';
import { Browser, serve } from '../tests/web/browser.mjs';

const site = resolve(process.argv[2] || 'build/web');
const runs = Number(process.argv[3] || 5);
const server = await serve(site);
const browser = new Browser();
const times = [];
try {
  for (let i = 0; i < runs; i++) {
    const page = await browser.open(`http://127.0.0.1:${server.address().port}/index.html?virtual&seed=1`);
    await page.waitFor('window.benice && benice.done', 120000);
    const { ms, frames, last } = await page.evaluate('({ ms: benice.elapsedMs, frames: benice.lines.length - 1, last: benice.lines[benice.lines.length - 1] })');
    const showMs = Number(last.split(',')[1]);
    times.push(ms);
    console.log(`run ${i + 1}: ${frames} frames in ${(ms / 1000).toFixed(2)} s, ${(showMs / ms).toFixed(1)}x real time`);
    await page.send('Page.close');
  }
} finally {
  await browser.close();
  server.close();
}
times.sort((a, b) => a - b);
console.log(`min ${(times[0] / 1000).toFixed(2)} s, median ${(times[times.length >> 1] / 1000).toFixed(2)} s`);
