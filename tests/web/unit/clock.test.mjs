// The page's clock and the sound card's placing of samples: one offset, applied the same
// way by both, so what the readout says is what is played.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {DriveClock, SAMPLE_RATE} from '../../../host/web/page/clock.js';

import {playedBy} from './worklet_shim.mjs';

const msToFrame = (ms) => Math.round((ms * SAMPLE_RATE) / 1000);

test('the clock runs on the page\'s time, then on the context\'s, without a jump or a step back', () => {
  const clock = new DriveClock();
  assert.equal(clock.now(1000, 0, false), 1000);
  assert.equal(clock.now(900, 0, false), 1000, 'time never goes back');
  assert.equal(clock.now(5000, 0, false), 5000);
  // The engine runs: the context's time is 0.2 s; the drive's carries on from 5000 ms.
  let told = null;
  assert.equal(clock.now(5000, 0.2, true, (offset) => {
    told = offset;
  }), 5000);
  assert.equal(told, msToFrame(5000) - msToFrame(200));
  assert.equal(clock.now(9999, 0.3, true), 5100, 'the context\'s time alone counts while it runs');
  // Suspended: the page's time again, from where the drive was.
  assert.equal(clock.now(20000, 0.3, false), 5100);
  assert.equal(clock.now(20500, 0.3, false), 5600);
  // Resumed: the context's time (frozen meanwhile) with a new offset, no jump.
  assert.equal(clock.now(20500, 0.3, true), 5600);
  assert.equal(clock.now(20600, 0.4, true), 5700);
});

// Whatever the page's time when the engine starts (a page left for a minute), the sample
// the drive says it is at now is the one the sound card plays now.
for (const idleMs of [0, 500, 10000, 60000]) {
  test(`the sound card plays the drive's sample of now, the page idle ${idleMs} ms`, () => {
    const clock = new DriveClock();
    clock.now(idleMs, 0, false);
    let offset = null;
    const contextTime = 0.75;
    const nowMs = clock.now(idleMs, contextTime, true, (o) => {
      offset = o;
    });
    const now = msToFrame(nowMs);
    const contextFrame = Math.round(contextTime * SAMPLE_RATE);
    // A frame's worth of samples handed over for "now": each the sample's own number.
    const samples = Int16Array.from({ length: 256 }, (_, i) => (i >> 1) + 1);
    const out = playedBy({ offset, chunks: [{ first: now, samples }], contextFrame, frames: 128 });
    assert.deepEqual(Array.from(out.left.slice(0, 4)), [1, 2, 3, 4].map((v) => v / 32768));
    assert.equal(out.late, 0);
  });
}
