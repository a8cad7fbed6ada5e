// The show's sound on the audio thread: plays the blocks the page posts, in order, and
// tells the page when each block starts (its clock) and how many frames it has taken
// (how far ahead to stay). An empty queue plays silence and counts as an underrun.
'use strict';

class BeniceOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.offset = 0;     // frames of blocks[0] already played
    this.taken = 0;      // frames taken from the queue since the start
    this.underruns = 0;
    this.gap = 0;        // frames of silence played for want of blocks
    this.fed = false;    // no underrun before the first block
    this.open = true;
    this.port.onmessage = (e) => {
      if (e.data === 'close') {
        this.open = false;
        return;
      }
      this.blocks.push(e.data);
      this.fed = true;
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const n = out[0].length;
    let i = 0;
    while (i < n && this.blocks.length) {
      const block = this.blocks[0];
      if (this.offset === 0) {
        this.port.postMessage({ tag: block.tag, time: (currentFrame + i) / sampleRate, taken: this.taken, underruns: this.underruns, gap: this.gap });
      }
      const k = Math.min(n - i, block.left.length - this.offset);
      out[0].set(block.left.subarray(this.offset, this.offset + k), i);
      if (out[1]) out[1].set(block.right.subarray(this.offset, this.offset + k), i);
      i += k;
      this.offset += k;
      this.taken += k;
      if (this.offset === block.left.length) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    if (i < n) {
      for (const channel of out) channel.fill(0, i);
      if (this.fed) {
        this.underruns++;
        this.gap += n - i;
      }
    }
    return this.open;
  }
}

registerProcessor('benice-output', BeniceOutput);
