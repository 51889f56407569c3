// The drive's clock in the page, and where on it each sample the sound card plays lies.
// The clock is the AudioContext's while its engine runs, so that the frame the drive
// reports is the frame being played; else the page's own time. One offset, taken when
// the clock changes, keeps the two continuous, and time never goes back.

export const SAMPLE_RATE = 44100;

// The drive's sample that the context plays at its frame `contextFrame`: the page's
// clock and the sound card's output both place samples by this, so they cannot disagree.
export const driveSampleAt = (contextFrame, offset) => contextFrame + offset;

export class DriveClock {
  constructor() {
    this.offset = 0; // frames: the drive's sample = driveSampleAt(the context's frame, offset)
    this.perfOffset = 0;
    this.lastMs = 0;
    this.onAudio = false;
  }

  // The drive's time in ms: `perfMs` the page's time, `contextTime` the context's (in
  // seconds), `running` whether its engine runs. When the clock changes hands, `changed`
  // is told the new offset.
  now(perfMs, contextTime, running, changed = () => {}) {
    if (running !== this.onAudio) {
      this.onAudio = running;
      if (running) {
        this.offset = Math.round(this.lastMs * (SAMPLE_RATE / 1000)) - Math.round(contextTime * SAMPLE_RATE);
        changed(this.offset);
      } else {
        this.perfOffset = this.lastMs - perfMs;
      }
    }
    const ms = running ? driveSampleAt(Math.round(contextTime * SAMPLE_RATE), this.offset) / (SAMPLE_RATE / 1000)
                       : perfMs + this.perfOffset;
    this.lastMs = Math.max(this.lastMs, ms);
    return this.lastMs;
  }
}
