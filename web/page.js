// The page around the show: the start panel that stands in for the set-up screen, the
// canvas, keys, taps and full screen, the audio context, its files (served, or inside the
// single-file page) and the virtual run for the tests.
'use strict';

const query = new URLSearchParams(location.search);
const virtualRun = query.has('virtual');
// The single-file page carries the WebAssembly, the data and the worklet inside.
const embedded = window.beniceEmbedded || null;
const canvas = document.getElementById('screen');
const context2d = canvas.getContext('2d', { alpha: false });
const panel = document.getElementById('panel');
const ended = document.getElementById('ended');
const report = document.getElementById('report');

// What tests read: one line a frame in virtual time, and how the run ended.
const benice = window.benice = {
  lines: [], frame: '', done: false, exitCode: null, errors: [], elapsedMs: 0, audio: null,
  trouble: null, offline: false,
  // The audio path ('worklet' or 'script'), its blocks and underruns: for the worklet an
  // underrun is a render quantum it found its queue empty, for the script processor a
  // block asked for after the time it was to play. gapMs: the silence the worklet played
  // for want of blocks, by which the music is late.
  sound: { path: null, blocks: 0, underruns: 0, gapMs: 0 },
  get log() { return this.lines.join('\n'); },
};

let running = null;  // the instance of the show that plays now
let audio = null;    // AudioContext, made at the start gesture
let output = null;   // its node that plays the show
let feedSound = () => {};  // tops the worklet's queue up; the show's every frame calls it too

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

// A phone's browser may have no full screen for a page (it has the home screen's instead).
const root = document.documentElement;
const canFullscreen = !!(root.requestFullscreen || root.webkitRequestFullscreen);
function toggleFullscreen() {
  if (document.fullscreenElement || document.webkitFullscreenElement) {
    (document.exitFullscreen || document.webkitExitFullscreen).call(document);
  } else if (root.requestFullscreen) {
    root.requestFullscreen().catch(() => {});
  } else if (root.webkitRequestFullscreen) {
    root.webkitRequestFullscreen();
  }
}
document.getElementById('fullscreen').hidden = !canFullscreen;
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
// A click or a tap anywhere on the picture's black ends it too.
document.getElementById('stage').addEventListener('pointerdown', () => { if (running) running._WebPressKey(); });

// ---- Sound ----

const soundBox = document.getElementById('sound');
const rateBox = document.getElementById('rate');

function soundRate() {
  if (virtualRun) return 44100;
  return soundBox.checked ? Number(rateBox.value) : 0;
}

// The worklet where the browser has one, unless `audio=script` asks for the script processor.
function workletWanted() {
  return query.get('audio') !== 'script' && typeof AudioWorkletNode === 'function' && !!audio.audioWorklet;
}

let workletReady = null;  // the context whose worklet module is loaded
async function prepareAudio() {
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
  benice.audio = audio;
  if (!audio) return;
  audio.resume();  // still inside the gesture that allows it
  if (workletWanted() && workletReady !== audio) {
    // From disk a blob: URL has no origin to load from; a data: URL loads everywhere.
    const url = embedded ? 'data:text/javascript,' + encodeURIComponent(embedded.worklet) : 'worklet.js';
    try {
      // A module that never comes must not keep the show from starting.
      await Promise.race([audio.audioWorklet.addModule(url),
        new Promise((resolve, reject) => setTimeout(() => reject(new Error('it took more than 5 s to load')), 5000))]);
      workletReady = audio;
    } catch (e) {
      console.warn('benice: no audio worklet (' + e + '), the script processor plays');
    }
  }
}

// The worklet's queue is kept this far ahead of what it plays: enough for the main thread
// to be busy for a good while without a gap. The clock counts the wait (WebAudioPlayed).
const workletBlock = 1024;
const workletLeadSeconds = 0.2;

function workletOpen(module, rate, stride) {
  const node = new AudioWorkletNode(audio, 'benice-output', { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
  let posted = 0, taken = 0;
  const lead = Math.ceil(rate * workletLeadSeconds / workletBlock) * workletBlock;
  const feed = () => {
    while (output === node && posted - taken < lead) {
      const pointer = module._WebAudioFill(workletBlock, -1) >> 2;
      const tag = module._WebAudioFilledFrom();
      const heap = module.HEAPF32;
      const left = heap.slice(pointer, pointer + workletBlock), right = heap.slice(pointer + stride, pointer + stride + workletBlock);
      node.port.postMessage({ tag, left, right }, [left.buffer, right.buffer]);
      posted += workletBlock;
    }
  };
  node.port.onmessage = (e) => {
    if (output !== node) return;
    module._WebAudioPlayed(e.data.tag, e.data.time);
    taken = e.data.taken;
    benice.sound.blocks++;
    benice.sound.underruns = e.data.underruns;
    benice.sound.gapMs = e.data.gap * 1000 / rate;
    feed();
  };
  node.connect(audio.destination);
  output = node;
  benice.sound.path = 'worklet';
  feedSound = feed;
  feed();
}

function scriptOpen(module, frames, stride) {
  const node = audio.createScriptProcessor(frames, 0, 2);
  node.onaudioprocess = (e) => {
    benice.sound.blocks++;
    if (audio.currentTime > e.playbackTime) benice.sound.underruns++;
    const pointer = module._WebAudioFill(frames, e.playbackTime) >> 2;
    const heap = module.HEAPF32;
    e.outputBuffer.getChannelData(0).set(heap.subarray(pointer, pointer + frames));
    e.outputBuffer.getChannelData(1).set(heap.subarray(pointer + stride, pointer + stride + frames));
  };
  node.connect(audio.destination);
  output = node;
  benice.sound.path = 'script';
}

function audioOpen(module, rate, frames, stride) {
  if (!audio || audio.sampleRate !== rate) return 0;
  benice.sound = { path: null, blocks: 0, underruns: 0, gapMs: 0 };
  if (workletReady === audio && workletWanted()) workletOpen(module, rate, stride);
  else if (audio.createScriptProcessor) scriptOpen(module, frames, stride);
  else return 0;
  return 1;
}

function audioClose() {
  feedSound = () => {};
  if (!output) return;
  if (output.port) output.port.postMessage('close');
  output.disconnect();
  output = null;
}

function heardTime() {
  return audio.currentTime - (audio.outputLatency || 0) - (audio.baseLatency || 0);
}

// ---- The visitor's set-up, kept as the Linux program keeps its own ----

const setupKey = 'benice.setup';
function restoreSetup() {
  try {
    const setup = JSON.parse(localStorage.getItem(setupKey) || 'null');
    if (!setup) return;
    if (typeof setup.sound === 'boolean') soundBox.checked = setup.sound;
    if ([...rateBox.options].some((o) => o.value === String(setup.rate))) rateBox.value = String(setup.rate);
  } catch (e) {
    // No storage here (a private window, a page from disk): the defaults stand.
  }
}
function saveSetup() {
  try {
    localStorage.setItem(setupKey, JSON.stringify({ sound: soundBox.checked, rate: Number(rateBox.value) }));
  } catch (e) {
    // As above: nothing to keep it in.
  }
}
restoreSetup();
soundBox.addEventListener('change', saveSetup);
rateBox.addEventListener('change', saveSetup);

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
    // Outside the show's code here (its stack is put away): the sound may be rendered.
    feedSound();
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

// Every file the show needs, fetched once, before the start panel shows: a page that
// cannot have them says so at once. A data file that is not there (404) is left out, so
// that the show reports it as missing, as the Linux program does.
function decodeBase64(text) {
  const chars = atob(text);
  const bytes = new Uint8Array(chars.length);
  for (let i = 0; i < chars.length; i++) bytes[i] = chars.charCodeAt(i);
  return bytes;
}

async function fetchFile(name, missingIsFine) {
  let response;
  try {
    response = await fetch(name);
  } catch (e) {
    throw new Error(`${name}: ${e.message || e}`);
  }
  if (response.ok) return new Uint8Array(await response.arrayBuffer());
  if (missingIsFine && response.status === 404) return null;
  throw new Error(`${name}: HTTP ${response.status} ${response.statusText}`.trim());
}

async function loadFiles() {
  if (embedded) {
    return { wasm: decodeBase64(embedded.wasm), data: embedded.data.map(([name, text]) => [name, decodeBase64(text)]) };
  }
  const [wasm, list] = await Promise.all([fetchFile('benice.wasm'), fetchFile('data/list.txt')]);
  const names = new TextDecoder().decode(list).split('\n').filter((n) => n);
  const data = await Promise.all(names.map(async (name) => [name, await fetchFile('data/' + name, true)]));
  return { wasm, data: data.filter(([, bytes]) => bytes) };
}

function showTrouble(why) {
  const fromDisk = location.protocol === 'file:';
  benice.trouble = why;
  document.getElementById('trouble-why').textContent = why;
  document.getElementById('trouble-disk').hidden = !fromDisk;
  document.getElementById('trouble-served').hidden = fromDisk;
  panel.hidden = true;
  document.getElementById('trouble').hidden = false;
  console.error('benice: ' + why);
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

let files = null;  // what loadFiles gave
let starting = false;
async function start() {
  if (running || starting || !files) return;
  starting = true;
  panel.hidden = true;
  ended.hidden = true;
  if (!virtualRun) saveSetup();
  Object.assign(benice, { lines: [], frame: '', done: false, exitCode: null, errors: [] });
  linesShown = 0;
  if (virtualRun) benice.lines.push('frame,time_ms,scene,position,row,pixels_crc,dac_crc');
  await prepareAudio();
  let module = null;
  const hooks = {
    wasmBinary: files.wasm,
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
  for (const [name, bytes] of files.data) module.FS.writeFile('/' + name, bytes);
  module.FS.chdir('/');
  running = module;
  starting = false;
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

// The show's code comes as benice.js (inside the single-file page, it is there already).
function loadScript() {
  if (typeof createBenice === 'function') return Promise.resolve();
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = 'benice.js';
    script.onload = resolve;
    script.onerror = () => reject(new Error('benice.js: the script could not be loaded'));
    document.body.appendChild(script);
  });
}

Promise.all([loadFiles(), loadScript()]).then(([loaded]) => {
  files = loaded;
  if (virtualRun) start();
  else panel.hidden = false;
}, (e) => showTrouble(e.message));

// Served, the page keeps its files for when the network is gone (sw.js).
if (!embedded && 'serviceWorker' in navigator && location.protocol.startsWith('http')) {
  const controlled = () => { benice.offline = !!navigator.serviceWorker.controller; };
  navigator.serviceWorker.addEventListener('controllerchange', controlled);
  navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready).then(controlled,
    (e) => console.warn('benice: no offline copy (' + e + ')'));
}
