// The page's keys: which events the program gets, and waits a key cuts short.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {limited, readAnswer} from '../../../host/web/page/discs.js';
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

test('the discs module\'s answer: the first file the disc plays', () => {
  assert.deepEqual(readAnswer('disc\ntrack 1 150\nfile 7\nfile 9\n'), { firstFile: 7 });
  assert.deepEqual(readAnswer('none\n'), { firstFile: null });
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
