// The page around the show: the start panel that stands in for the set-up screen, the
// canvas, keys and full screen, the audio context, and the virtual run for the tests.
'use strict';

const query = new URLSearchParams(location.search);
const virtualRun = query.has('virtual');
const canvas = document.getElementById('screen');
const context2d = canvas.getContext('2d', { alpha: false });
const panel = document.getElementById('panel');
const ended = document.getElementById('ended');
const report = document.getElementById('report');

// What tests read: one line a frame in virtual time, and how the run ended.
const benice = window.benice = {
  lines: [], frame: '', done: false, exitCode: null, errors: [], elapsedMs: 0, audio: null,
  get log() { return this.lines.join('\n'); },
};

let running = null;  // the instance of the show that plays now
let audio = null;    // AudioContext, made at the start gesture
let processor = null;

// ---- Screen ----

// 4:3 in the window, in whole device pixels; a whole multiple of the 320 columns where
// that loses little, so that every column is as wide as the next.
function fit() {
  const dpr = window.devicePixelRatio || 1;
  let w = Math.floor(Math.min(innerWidth * dpr, innerHeight * dpr * 4 / 3) / 4) * 4;
  const whole = Math.floor(w / 320) * 320;
  if (whole >= 320 && whole >= w * 0.9) w = whole;
  canvas.style.width = (w / dpr) + 'px';
  canvas.style.height = (w * 3 / 4 / dpr) + 'px';
}
addEventListener('resize', fit);
fit();

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}
document.getElementById('fullscreen').addEventListener('click', (e) => {
  e.stopPropagation();
  toggleFullscreen();
});

let image = null;
function present(module, pointer, width, height) {
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    image = null;
  }
  if (!image) image = context2d.createImageData(width, height);
  image.data.set(module.HEAPU8.subarray(pointer, pointer + width * height * 4));
  context2d.putImageData(image, 0, 0);
}

// ---- Keys: any key that is not a modifier or the full screen key ends the show ----

const modifiers = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock',
  'ScrollLock', 'OS', 'Fn']);
addEventListener('keydown', (e) => {
  if (e.key === 'Enter' && e.altKey) {
    e.preventDefault();
    toggleFullscreen();
    return;
  }
  if (!panel.hidden && e.key === 'Enter') {
    e.preventDefault();
    start();
    return;
  }
  if (running && !modifiers.has(e.key)) {
    e.preventDefault();
    running._WebPressKey();
  }
});
canvas.addEventListener('pointerdown', () => { if (running) running._WebPressKey(); });

// ---- Sound ----

function soundRate() {
  if (virtualRun) return 44100;
  return document.getElementById('sound').checked ? Number(document.getElementById('rate').value) : 0;
}

function prepareAudio() {
  const rate = soundRate();
  if (!rate && audio) {
    audio.close();
    audio = null;
  }
  benice.audio = audio;
  if (!rate) return;
  if (!audio || audio.sampleRate !== rate) {
    if (audio) audio.close();
    try {
      audio = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
    } catch (e) {
      audio = null;  // the show plays silently, as with no sound card
    }
  }
  if (audio) audio.resume();
  benice.audio = audio;
}

function audioOpen(module, rate, frames, stride) {
  if (!audio || audio.sampleRate !== rate || !audio.createScriptProcessor) return 0;
  processor = audio.createScriptProcessor(frames, 0, 2);
  processor.onaudioprocess = (e) => {
    const pointer = module._WebAudioFill(frames, e.playbackTime) >> 2;
    const heap = module.HEAPF32;
    e.outputBuffer.getChannelData(0).set(heap.subarray(pointer, pointer + frames));
    e.outputBuffer.getChannelData(1).set(heap.subarray(pointer + stride, pointer + stride + frames));
  };
  processor.connect(audio.destination);
  return 1;
}

function audioClose() {
  if (processor) processor.disconnect();
  processor = null;
}

function heardTime() {
  return audio.currentTime - (audio.outputLatency || 0) - (audio.baseLatency || 0);
}

// ---- Giving the browser its turn ----

// The frame lines go to the console in batches, whenever the browser gets its turn: one
// message for each line would take more time than the show itself.
let linesShown = 0;
function flushLines() {
  if (linesShown < benice.lines.length) console.log(benice.lines.slice(linesShown).join('\n'));
  linesShown = benice.lines.length;
}

// A message comes back at once; a timer started from a message task is not stretched to
// 4 ms the way nested timers are.
const channel = new MessageChannel();
const wakers = [];
channel.port1.onmessage = () => {
  try {
    wakers.shift()();
  } catch (e) {
    // The show's exit unwinds through here; the page has heard of it by then.
    if (!(e && e.name === 'ExitStatus')) throw e;
  }
};
function resumeSoon(wakeUp) {
  wakers.push(wakeUp);
  channel.port2.postMessage(0);
}
function yieldFor(ms, wakeUp) {
  flushLines();
  if (ms <= 0) resumeSoon(wakeUp);
  else setTimeout(() => resumeSoon(wakeUp), ms);
}

// ---- The run ----

let dataFiles = null;
async function loadData() {
  if (dataFiles) return dataFiles;
  const list = await (await fetch('data/list.txt')).text();
  const names = list.split('\n').filter((n) => n);
  // A file that does not come is left out, so that the show reports it as missing.
  const files = await Promise.all(names.map(async (name) => {
    const r = await fetch('data/' + name);
    return r.ok ? [name, new Uint8Array(await r.arrayBuffer())] : null;
  }));
  dataFiles = files.filter((f) => f);
  return dataFiles;
}

function showArguments() {
  const args = [];
  if (virtualRun) args.push('--virtual');
  for (const name of ['seed', 'press-key-at', 'fps']) {
    if (query.has(name)) args.push('--' + name, query.get(name));
  }
  return args;
}

function finish(code) {
  if (benice.done) return;
  benice.done = true;
  benice.exitCode = code;
  benice.elapsedMs = performance.now() - benice.startedAt;
  running = null;
  flushLines();
  audioClose();
  canvas.hidden = true;
  if (virtualRun) console.log('benice: exit ' + code + ' after ' + Math.round(benice.elapsedMs) + ' ms');
  if (virtualRun && !benice.errors.length) return;
  report.textContent = benice.errors.length ? benice.errors.join('\n') : 'The show is over.';
  ended.hidden = false;
  document.getElementById('again').focus();
}

async function start() {
  panel.hidden = true;
  ended.hidden = true;
  prepareAudio();
  Object.assign(benice, { lines: [], frame: '', done: false, exitCode: null, errors: [] });
  linesShown = 0;
  if (virtualRun) benice.lines.push('frame,time_ms,scene,position,row,pixels_crc,dac_crc');
  const files = await loadData();
  let module = null;
  const hooks = {
    print: (text) => console.log(text),
    printErr: (text) => { console.error(text); benice.errors.push(text); },
    onExit: (code) => finish(code),
    onAbort: (what) => { benice.errors.push('benice: ' + what); finish(1); },
    beniceYield: yieldFor,
    benicePresent: (p, w, h) => present(module, p, w, h),
    beniceScreen: (open) => { canvas.hidden = !open; },
    beniceFrameLine: (line) => { benice.lines.push(line); },
    beniceFrameStatus: (line) => { benice.frame = line; },
    beniceSoundRate: soundRate,
    beniceAudioOpen: (rate, frames, stride) => audioOpen(module, rate, frames, stride),
    beniceAudioClose: audioClose,
    beniceAudioHeardTime: heardTime,
  };
  module = await createBenice(hooks);
  for (const [name, bytes] of files) module.FS.writeFile('/' + name, bytes);
  module.FS.chdir('/');
  running = module;
  benice.startedAt = performance.now();
  try {
    module.callMain(showArguments());
  } catch (e) {
    if (!(e && e.name === 'ExitStatus')) {
      benice.errors.push('benice: ' + e);
      finish(1);
    }
  }
}

panel.addEventListener('submit', (e) => {
  e.preventDefault();
  start();
});
document.getElementById('again').addEventListener('click', () => {
  ended.hidden = true;
  panel.hidden = false;
  document.getElementById('start').focus();
});

const script = document.createElement('script');
script.src = 'benice.js';
script.onload = () => {
  if (virtualRun) start();
  else panel.hidden = false;
};
document.body.appendChild(script);
