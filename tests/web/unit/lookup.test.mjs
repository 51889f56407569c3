// The page's lookup: the disc ID as MusicBrainz defines it, asked only when let, paced,
// a busy server asked again, and kept only when the discs module took the answer.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {discId, Lookup} from '../../../host/web/page/lookup.js';

// MusicBrainz's documented example table, and libdiscid's IDs for the native player's
// tests' tables.
test('the disc ID is MusicBrainz\'s', async () => {
  const cases = [
    ['1 6 95462 150 15363 32314 46592 63414 80489', '49HHV7Eb8UKF3aQiNmu1GR8vKTY-'],
    ['1 7 114574 150 14109 33586 53077 65781 77892 99174', 'BPnh1KU.hea1C.KMYWLGZkHJr0w-'],
    ['1 3 1050 150 450 750', 'sqiQcFcdWmoQZM6Hly5BnKDt1s0-'],
  ];
  for (const [toc, id] of cases) assert.equal(await discId(toc), id, toc);
});

class Storage {
  constructor() {
    this.items = new Map();
  }
  getItem(key) {
    return this.items.has(key) ? this.items.get(key) : null;
  }
  setItem(key, value) {
    this.items.set(key, String(value));
  }
}

function answering(replies) {
  const asked = [];
  const fetcher = async (url) => {
    asked.push({ url, when: performance.now() });
    const [status, body, headers = {}] = replies[Math.min(asked.length - 1, replies.length - 1)];
    return new Response(body, { status, headers });
  };
  return { asked, fetcher };
}

async function until(check, ms = 5000) {
  const end = performance.now() + ms;
  while (!check()) {
    if (performance.now() > end) throw new Error('never came');
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

const TOC = '1 6 95462 150 15363 32314 46592 63414 80489';
// The plan of a disc that names nothing of itself, as the discs module gives it.
const PLAN = `plan\ntoc 1 6 95462\nalbum \nperformer \nlookup ${TOC}\n`;

// The discs module's reading, as it answers: the plan titled by the good release, else
// why not.
const read = async (plan, id, json) =>
    (json.includes('Ours') ? plan.replace('album \n', 'album Ours\n') : 'none no release\n');

test('nothing is asked until the person lets the page; titles are kept only when taken', async () => {
  const storage = new Storage();
  const { asked, fetcher } = answering([[200, '{"releases":[]}'], [200, '{"title":"Ours"}']]);
  const said = [];
  const lookup = new Lookup({ read, storage, fetcher, server: 'https://mb.test', say: (l) => said.push(l) });
  lookup.disc(PLAN);
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.equal(asked.length, 0);
  lookup.disc('plan\ntoc 1 6 95462\nalbum Named\n');
  lookup.allowed = true;
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.equal(asked.length, 0, 'a disc that names itself is not asked about');
  lookup.disc(PLAN);
  await until(() => said.length > 0);
  assert.equal(
      asked[0].url,
      'https://mb.test/ws/2/discid/49HHV7Eb8UKF3aQiNmu1GR8vKTY-?toc=1+6+95462+150+15363+32314+' +
          '46592+63414+80489&cdstubs=no&inc=artist-credits+recordings&fmt=json');
  assert.deepEqual(said, ['cdaudio: lookup: no release']);
  assert.equal(lookup.take(), null);
  assert.equal(storage.getItem('cdaudio.musicbrainz.49HHV7Eb8UKF3aQiNmu1GR8vKTY-'), null, 'refused: not kept');
  // The disc again: asked again, and this time taken and kept.
  lookup.disc('');
  lookup.disc(PLAN);
  await until(() => lookup.answer !== null);
  assert.equal(lookup.take(), PLAN.replace('album \n', 'album Ours\n'));
  assert.equal(lookup.take(), null, 'once');
  assert.equal(storage.getItem('cdaudio.musicbrainz.49HHV7Eb8UKF3aQiNmu1GR8vKTY-'), '{"title":"Ours"}');
  assert.ok(asked[1].when - asked[0].when >= 990, 'a second apart');
  // Kept: a new page asks nothing.
  const again = new Lookup({ read, storage, fetcher, server: 'https://mb.test', say: () => {} });
  again.disc(PLAN);
  await until(() => again.answer !== null);
  assert.equal(asked.length, 2);
});

test('a busy server is asked again after its Retry-After; junk past 1 MB is refused', async () => {
  const storage = new Storage();
  storage.setItem('cdaudio.lookup', 'on');
  const busy = answering([[503, '', { 'Retry-After': '2' }], [200, '{"title":"Ours"}']]);
  const lookup = new Lookup({ read, storage, fetcher: busy.fetcher, say: () => {} });
  lookup.disc(PLAN);
  await until(() => lookup.answer !== null);
  assert.equal(busy.asked.length, 2);
  assert.ok(busy.asked[1].when - busy.asked[0].when >= 1990);
  const huge = answering([[200, 'x'.repeat(2 << 20)]]);
  const said = [];
  const fresh = new Storage();
  fresh.setItem('cdaudio.lookup', 'on');
  const refusing = new Lookup({ read, storage: fresh, fetcher: huge.fetcher, say: (l) => said.push(l) });
  refusing.disc(PLAN);
  await until(() => said.length > 0);
  assert.equal(refusing.answer, null);
  assert.match(said[0], /larger than/);
});
