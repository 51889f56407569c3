// The page's keys: which events the program gets, and waits a key cuts short.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {limited, readAnswer} from '../../../host/web/page/discs.js';
import {AudioFiles} from '../../../host/web/page/files.js';
import {keyOf, Keys} from '../../../host/web/page/keys.js';
import {actionKeys} from '../../../host/web/page/media.js';

test(
    'keys with a character or a name are the program\'s; the function keys, Tab and any with Ctrl, Alt or Meta the browser\'s',
    () => {
      const cases = [
        [{ key: 'p' }, 'p'],
        [{ key: ' ' }, ' '],
        [{ key: 'Escape' }, 'Escape'],
        [{ key: 'ArrowUp' }, 'ArrowUp'],
        [{ key: 'F5' }, null],
        [{ key: 'F11' }, null],
        [{ key: 'F12' }, null],
        [{ key: 'Tab' }, null],
        [{ key: 'Shift' }, null],
        [{ key: 'p', ctrlKey: true }, null],
        [{ key: 'r', metaKey: true }, null],
        [{ key: 'Tab', altKey: true }, null],
        [{ key: 'Unidentified' }, null],
      ];
      for (const [event, key] of cases)
        assert.equal(keyOf({ ctrlKey: false, altKey: false, metaKey: false, ...event }), key);
    });

test('a wait ends at once for a key waiting or typed meanwhile, and keys keep their order', async () => {
  const keys = new Keys();
  keys.type('a');
  const started = Date.now();
  await keys.wait(5000);
  assert.ok(Date.now() - started < 1000);
  assert.equal(keys.take(), 'a');
  const waiting = keys.wait(5000);
  setTimeout(() => keys.type('b'), 10);
  await waiting;
  assert.ok(Date.now() - started < 1000);
  keys.type('c');
  assert.deepEqual([keys.take(), keys.take(), keys.take()], ['b', 'c', null]);
  assert.equal(keys.waited, 5000);
});

test('media actions are the keys a person would press', () => {
  const paused = actionKeys(() => true);
  const stopped = actionKeys(() => false);
  assert.equal(paused.play(), 'c');
  assert.equal(stopped.play(), 'p');
  assert.deepEqual(
      ['pause', 'stop', 'nexttrack', 'previoustrack', 'seekforward', 'seekbackward'].map((a) => stopped[a]()),
      ['a', 's', 'n', 'l', 'f', 'r']);
});

test('the discs module\'s answer: the first file the disc plays, the gains its files are heard at', () => {
  assert.deepEqual(readAnswer('disc\ntrack 1 150\nfile 7\nfile 9\n'), { firstFile: 7, gains: new Map() });
  assert.deepEqual(readAnswer('none\n'), { firstFile: null, gains: new Map() });
  const { gains } = readAnswer('plan\nfile 7\nfile 9\ngain 7 0 0.501187\ngain 9 0 2.000000\ngain 9 88200 1.000000\n');
  assert.deepEqual(gains, new Map([[7, [[0, 0.501187]]], [9, [[0, 2], [88200, 1]]]]));
});

// A frame is heard at the gain of the track it lies in, rounded to 16 bits and held
// within them; a file without gains as it is.
test('a frame is heard at its track\'s gain', () => {
  const files = new AudioFiles(null);
  const samples = Int16Array.from({ length: 588 * 2 * 4 }, (_, i) => (i % 2 ? -1 : 1) * 20000);
  for (const id of [1, 2]) {
    files.sniffedLong.set(id, false);
    files.decoded.set(id, { samples, length: 588 * 4 });
  }
  files.setGains(new Map([[1, [[588 * 2, 0.5], [0, 0.25]]]]));
  const frame = (id, first) => {
    const out = new Int16Array(588 * 2);
    assert.ok(files.read(id, first, out));
    return [out[0], out[1]];
  };
  assert.deepEqual(frame(1, 0), [5000, -5000]);
  assert.deepEqual(frame(1, 588), [5000, -5000]);
  assert.deepEqual(frame(1, 588 * 2), [10000, -10000]);
  assert.deepEqual(frame(2, 0), [20000, -20000]);
  files.setGains(new Map([[2, [[0, 2]]]]));
  assert.deepEqual(frame(2, 0), [32767, -32768]);
});

test('decodes run two at a time, each once, in the order asked', async () => {
  const run = limited(2);
  let running = 0;
  let most = 0;
  const started = [];
  const job = (n) => async () => {
    started.push(n);
    most = Math.max(most, ++running);
    await new Promise((resolve) => setTimeout(resolve, 5));
    --running;
    if (n === 3) throw new Error('does not decode');
    return n * 10;
  };
  const results = await Promise.allSettled([1, 2, 3, 4, 5].map((n) => run(job(n))));
  assert.equal(most, 2);
  assert.deepEqual(started, [1, 2, 3, 4, 5]);
  assert.deepEqual(results.map((r) => r.value ?? r.reason.message), [10, 20, 'does not decode', 40, 50]);
});
