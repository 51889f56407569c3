// The page's sound card: an AudioContext whose worklet (sound-worklet.js) plays what the
// program hands over, each sample at its place on the drive's clock (clock.js). The
// engine is made as the page loads and rests until a key asks for sound (browsers start
// sound only after a key or a click); it rests again whenever nothing plays for a moment,
// so a stopped page costs no more than a blank one.
import {DriveClock, SAMPLE_RATE} from './clock.js';

const SETTLE_MS = 1000;

export class PageSound {
  // `enabled`: false for a scripted run, which plays to no one.
  constructor(enabled = true) {
    this.enabled = enabled;
    this.audio = null;
    this.worklet = null;
    this.clock = new DriveClock();
    this.settle = null;
    this.resuming = null; // the last resume asked for
    this.playing = false; // whether the program says a play goes on
    this.over = false;    // the program has ended
    // For the page's tests: frames played, frames with sound, samples that came too late.
    this.heard = { heard: 0, audible: 0, late: 0 };
    this.copies = null; // a test's copies of what is handed over, when it asks for them
  }

  async start() {
    if (this.audio !== null || !this.enabled) return;
    this.audio = new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: 'interactive' });
    await this.audio.audioWorklet.addModule('sound-worklet.js');
    const node = new AudioWorkletNode(this.audio, 'cd-sound', { numberOfInputs: 0, outputChannelCount: [2] });
    node.port.onmessage = (event) => Object.assign(this.heard, event.data);
    node.connect(this.audio.destination);
    this.worklet = node;
    if (!this.playing || this.over) this.audio.suspend();
  }

  // The drive's time in ms; `contextTime` the context's, where it was read already.
  clockMs(contextTime = this.audio === null ? 0 : this.audio.currentTime) {
    const running = this.worklet !== null && this.audio.state === 'running';
    return this.clock.now(
        performance.now(), contextTime, running, (offset) => this.worklet.port.postMessage({ offset }));
  }

  // A key, a click or a media key: the engine runs, and rests again unless a play begins.
  want() {
    if (this.over) return;
    if (this.audio === null) this.start(); // a key before the first picture was out
    if (this.audio === null) return;
    if (this.audio.state === 'suspended') this.resuming = this.audio.resume();
    this.restSoon();
  }

  // What the program says: whether a play goes on.
  setPlaying(playing) {
    this.playing = playing;
    if (playing)
      this.want();
    else
      this.restSoon();
  }

  restSoon() {
    clearTimeout(this.settle);
    this.settle = setTimeout(() => {
      if (this.audio !== null && !this.playing && this.audio.state === 'running') this.audio.suspend();
    }, SETTLE_MS);
  }

  // The program has ended: the engine rests for good.
  end() {
    this.over = true;
    clearTimeout(this.settle);
    // After any resume the last key began: asked while that is under way, a suspension
    // finds the engine suspended still, does nothing, and the resume then lands.
    if (this.audio === null) return;
    const rest = () => this.audio.suspend();
    Promise.resolve(this.resuming).then(rest, rest);
  }

  // Samples handed to the sound card; false, and nothing taken, while its clock is not
  // the drive's (the engine still starting), so the program hands them over again.
  take(samples, first, frame, inFrame) {
    if (this.worklet === null || !this.clock.onAudio) return false;
    this.copies?.push({ first, samples: Array.from(samples), frame, inFrame });
    this.worklet.port.postMessage({ samples, first }, [samples.buffer]);
    return true;
  }

  // Takes back what was handed over from drive sample `from` on.
  cut(from) {
    if (this.worklet !== null) this.worklet.port.postMessage({ cut: from });
  }

  // What a test reads: the engine's state, both clocks, what was heard.
  get figures() {
    if (this.audio === null) return null;
    // The context's time read once: it moves on between two reads on a busy page.
    const contextTime = this.audio.currentTime;
    return { state: this.audio.state, audioMs: contextTime * 1000, clockMs: this.clockMs(contextTime), ...this.heard };
  }
}
