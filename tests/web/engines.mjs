// The browser engines the page is tested in, and which of them this machine has.
import { existsSync } from 'node:fs';
import { Chromium } from './chromium.mjs';
import { Firefox } from './firefox.mjs';
import { WebKit } from './webkit.mjs';

export const engines = [Chromium, Firefox, WebKit];

// The engines named in WEB_ENGINES (all by default), each with the file it lacks, if any.
export function chosenEngines() {
  const wanted = (process.env.WEB_ENGINES || '').toLowerCase().split(',').filter((n) => n);
  return engines.filter((e) => !wanted.length || wanted.includes(e.engine.toLowerCase())).map((Engine) => {
    const missing = [Engine.binary, ...(Engine.needs || [])].find((f) => !existsSync(f));
    return { Engine, missing };
  });
}
