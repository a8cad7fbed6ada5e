// The page's icon, drawn here: a shaded sphere over copper bars and a chequered floor.
//   node web/icon.mjs OUT_DIR   (writes icon-192.png and icon-512.png)
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

import { crc32 } from './crc32.mjs';


function chunk(name, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(name, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

function png(size, pixel) {
  const raw = Buffer.alloc(size * (size * 3 + 1));
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const [r, g, b] = pixel((x + 0.5) / size, (y + 0.5) / size);
      raw.set([r, g, b].map((v) => Math.max(0, Math.min(255, Math.round(v)))), y * (size * 3 + 1) + 1 + x * 3);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

const mix = (a, b, t) => a.map((v, i) => v + (b[i] - v) * t);

// u, v across and down, 0 to 1. Nothing that matters lies outside the middle 80%, so the
// icon survives a round mask.
function pixel(u, v) {
  const horizon = 0.68;
  let colour;
  if (v < horizon) {
    // Copper bars: each band bright in its middle, deep blue to magenta to orange downwards.
    const band = Math.abs(Math.sin(v * Math.PI * 9));
    const hue = mix([20, 0, 90], v < 0.4 ? [200, 0, 160] : [255, 150, 30], Math.min(1, v / horizon));
    colour = mix([0, 0, 24], hue, band ** 0.6);
  } else {
    // The floor in perspective, its squares fading into the distance.
    const z = 0.35 / (v - horizon + 0.02);
    const x = (u - 0.5) * z * 4;
    const square = (Math.floor(x) + Math.floor(z * 4)) & 1;
    colour = mix(square ? [255, 255, 255] : [0, 0, 170], [40, 0, 80], Math.min(1, z / 6));
  }
  // The sphere, lit from the top left, with a highlight.
  const dx = (u - 0.5) / 0.27, dy = (v - 0.46) / 0.27, d2 = dx * dx + dy * dy;
  if (d2 < 1) {
    const nz = Math.sqrt(1 - d2);
    const light = Math.max(0, (-dx * 0.5 - dy * 0.6 + nz * 0.62));
    const shine = Math.max(0, -dx * 0.4 - dy * 0.5 + nz * 0.77) ** 24;
    colour = mix(mix([10, 10, 60], [90, 200, 255], light), [255, 255, 255], shine);
  }
  return colour;
}

const dir = process.argv[2] || '.';
for (const size of [192, 512]) writeFileSync(join(dir, `icon-${size}.png`), png(size, pixel));
