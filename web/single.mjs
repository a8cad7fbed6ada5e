// The single-file page, for opening from disk: index.html with its style, its scripts,
// the WebAssembly, the worklet and the data inside, as one file a browser opens from
// file:// (where a page may not fetch the files beside it).
//   node web/single.mjs SITE   (reads SITE/, writes SITE/benice.html)
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const site = process.argv[2];
const read = (name) => readFileSync(join(site, name));
const text = (name) => read(name).toString('utf8');

// A script's text goes inside <script> as it is: it must not close the element itself.
function inlineScript(name) {
  const code = text(name);
  if (/<\/script/i.test(code) || /<!--/.test(code)) throw new Error(`${name} cannot be inlined: it holds </script or <!--`);
  return `<script>\n${code}\n</script>`;
}
// JSON with every "<" escaped, so that no string in it ends the script element.
const json = (value) => JSON.stringify(value).replace(/</g, '\\u003c');

const names = text('data/list.txt').split('\n').filter((n) => n);
const embedded = {
  wasm: read('benice.wasm').toString('base64'),
  data: names.map((n) => [n, read('data/' + n).toString('base64')]),
  worklet: text('worklet.js'),
};
const icon = 'data:image/png;base64,' + read('icon-192.png').toString('base64');

let page = text('index.html');
const replace = (from, to) => {
  if (!page.includes(from)) throw new Error(`index.html has no ${from}`);
  page = page.replace(from, () => to);
};
replace('<link rel="manifest" href="manifest.webmanifest">\n', '');
replace('<link rel="icon" href="icon-192.png" type="image/png">', `<link rel="icon" href="${icon}" type="image/png">`);
replace('<link rel="apple-touch-icon" href="icon-192.png">\n', '');
replace('<link rel="stylesheet" href="page.css">', `<style>\n${text('page.css')}</style>`);
replace('<script src="page.js"></script>',
  `<script>window.beniceEmbedded = ${json(embedded)};</script>\n${inlineScript('benice.js')}\n${inlineScript('page.js')}`);
writeFileSync(join(site, 'benice.html'), page);
