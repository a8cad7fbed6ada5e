// The whole show in virtual time in the web page, in each browser engine: the page's own
// time for the run, as min and median of RUNS (default 5), and its multiple of real time.
//   node bench/web_virtual.mjs [SITE] [RUNS]
import { resolve } from 'node:path';
import { chosenEngines } from '../tests/web/engines.mjs';
import { serve } from '../tests/web/host.mjs';

const site = resolve(process.argv[2] || 'build/web');
const runs = Number(process.argv[3] || 5);
const server = await serve(site);
try {
  for (const { Engine, missing } of chosenEngines()) {
    if (missing) {
      console.log(`skip ${Engine.engine}: ${missing} is not installed`);
      continue;
    }
    const browser = new Engine();
    const times = [];
    let showMs = 0;
    try {
      await browser.start();
      for (let i = 0; i < runs; i++) {
        const page = await browser.open(`http://127.0.0.1:${server.address().port}/index.html?virtual&seed=1`);
        await page.waitFor('window.benice && benice.done', 120000);
        const { ms, last } = await page.evaluate('({ ms: benice.elapsedMs, last: benice.lines[benice.lines.length - 1] })');
        showMs = Number(last.split(',')[1]);
        times.push(ms);
        await page.close();
      }
    } finally {
      await browser.close();
    }
    times.sort((a, b) => a - b);
    const median = times[times.length >> 1];
    console.log(`${Engine.engine}: ${runs} runs of ${(showMs / 1000).toFixed(1)} s of show: min ${(times[0] / 1000).toFixed(2)} s,` +
      ` median ${(median / 1000).toFixed(2)} s, ${(showMs / median).toFixed(1)}x real time (median)`);
  }
} finally {
  await server.stop();
}
