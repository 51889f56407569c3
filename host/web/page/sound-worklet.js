// The sound card's output: samples handed over by the program, each with its place on
// the drive's timeline (the drive's sample k is played at context frame k - offset). A
// sample whose time has passed is never played late; where nothing was handed over,
// silence.
import {driveSampleAt} from './clock.js';

class CdSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = []; // {first, samples: Int16Array, interleaved stereo}, in order
    this.offset = 0;
    // For the page's tests: frames played, frames with sound, samples that came too late.
    this.heard = 0;
    this.audible = 0;
    this.late = 0;
    this.port.onmessage = (event) => {
      const m = event.data;
      if (m.offset !== undefined) this.offset = m.offset;
      if (m.cut !== undefined) this.cut(m.cut);
      if (m.samples !== undefined) {
        this.late += Math.max(0, Math.min(this.playing() - m.first, m.samples.length / 2));
        this.chunks.push({ first: m.first, samples: m.samples });
      }
    };
  }

  // The drive's sample the next output frame is.
  playing() {
    return driveSampleAt(currentFrame, this.offset);
  }

  // Takes back every sample from `from` on: the play changed there.
  cut(from) {
    const kept = [];
    for (const c of this.chunks) {
      if (c.first >= from) continue;
      const count = from - c.first;
      kept.push(count * 2 < c.samples.length ? { first: c.first, samples: c.samples.subarray(0, count * 2) } : c);
    }
    this.chunks = kept;
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    const n = left.length;
    const k0 = this.playing();
    while (this.chunks.length > 0 && this.chunks[0].first + this.chunks[0].samples.length / 2 <= k0) {
      this.chunks.shift();
    }
    left.fill(0);
    right.fill(0);
    for (const c of this.chunks) {
      if (c.first >= k0 + n) break;
      const from = Math.max(k0, c.first);
      const to = Math.min(k0 + n, c.first + c.samples.length / 2);
      for (let k = from; k < to; ++k) {
        const i = (k - c.first) * 2;
        left[k - k0] = c.samples[i] / 32768;
        right[k - k0] = c.samples[i + 1] / 32768;
        if (c.samples[i] !== 0 || c.samples[i + 1] !== 0) ++this.audible;
      }
    }
    this.heard += n;
    if (this.heard % 8192 < n) this.port.postMessage({ heard: this.heard, audible: this.audible, late: this.late });
    return true;
  }
}

registerProcessor('cd-sound', CdSound);
