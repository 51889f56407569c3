// Titles for a disc that names nothing of itself (an image of a pressed CD without
// CD-Text or a sheet's TITLE), from MusicBrainz, when the person has let the page ask:
// off by default, as nothing leaves the machine unless asked. What was found is kept in
// the browser by disc ID, once the discs module has read the answer into titles. A disc
// is known by its plan (plan_text.h), whose "lookup" line is its table when it names
// nothing of itself.
const SERVER = 'https://musicbrainz.org';
const ALLOWED = 'cdaudio.lookup';
const KEPT = 'cdaudio.musicbrainz.';
const MOST_BYTES = 1 << 20;
const MOST_TRIES = 3;

// The disc's MusicBrainz disc ID from its table ("first last lead-out offsets..."), as
// MusicBrainz defines it: the SHA-1 of the table in upper-case hexadecimal (the first and
// last track's numbers in two digits, the lead-out's and a hundred tracks' frames in
// eight), in base64 with '.', '_' and '-' for '+', '/' and '='.
export async function discId(toc) {
  const [first, last, ...offsets] = toc.split(' ').map(Number);
  const hex = (n, width) => n.toString(16).toUpperCase().padStart(width, '0');
  let text = hex(first, 2) + hex(last, 2);
  for (let i = 0; i < 100; ++i) text += hex(offsets[i] ?? 0, 8);
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-1', new TextEncoder().encode(text)));
  return btoa(String.fromCharCode(...digest)).replace(/\+/g, '.').replace(/\//g, '_').replace(/=/g, '-');
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A response's text, refused past `most` bytes (a server's junk never fills the page).
async function cappedText(response, most) {
  const reader = response.body.getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > most) {
      await reader.cancel();
      return null;
    }
    parts.push(value);
  }
  const all = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return new TextDecoder().decode(all);
}

export class Lookup {
  // `read(plan, id, json)`: the disc's plan again titled by MusicBrainz's answer, as the
  // discs module reads it ("plan\n..."), or "none " and why not.
  // `box`: the page's choice, shown and taken.
  constructor({
    read,
    box = null,
    storage = window.localStorage,
    fetcher = (url) => fetch(url),
    server = SERVER,
    say = console.info
  } = {}) {
    this.read = read;
    this.storage = storage;
    this.fetcher = fetcher;
    this.server = server;
    this.say = say;
    this.plan = '';
    this.toc = '';
    this.asked = '';
    this.answer = null;
    this.lastRequest = -Infinity;
    if (box !== null) {
      box.checked = this.allowed;
      box.addEventListener('change', () => {
        this.allowed = box.checked;
      });
    }
  }

  get allowed() {
    return this.storage.getItem(ALLOWED) === 'on';
  }

  set allowed(on) {
    this.storage.setItem(ALLOWED, on ? 'on' : 'off');
    if (on) this.ask();
  }

  // The plan of the disc put in the drive ('' for none).
  disc(plan) {
    this.plan = plan;
    this.toc = /^lookup (.*)$/m.exec(plan)?.[1] ?? '';
    this.asked = ''; // each time a disc is put in, as the native player does
    this.answer = null;
    if (this.allowed) this.ask();
  }

  // The disc in the drive titled by what was found, once (its plan); null while nothing
  // has been.
  take() {
    const titles = this.answer;
    this.answer = null;
    return titles;
  }

  async ask() {
    const toc = this.toc;
    if (toc === '' || toc === this.asked) return;
    this.asked = toc;
    const id = await discId(toc);
    const plan = this.plan;
    const kept = this.storage.getItem(KEPT + id);
    if (kept !== null && await this.deliver(plan, id, kept, true)) return;
    const url = `${this.server}/ws/2/discid/${id}?toc=${toc.split(' ').join('+')}` +
        '&cdstubs=no&inc=artist-credits+recordings&fmt=json';
    for (let tries = 0; tries < MOST_TRIES && toc === this.toc; ++tries) {
      // At most one request a second, as MusicBrainz asks of every client.
      const wait = this.lastRequest + 1000 - performance.now();
      if (wait > 0) await sleep(wait);
      this.lastRequest = performance.now();
      let response;
      try {
        response = await this.fetcher(url);
      } catch {
        this.say('cdaudio: lookup: MusicBrainz cannot be reached');
        break;
      }
      if (response.status === 503) {
        const after = Number(response.headers.get('Retry-After'));
        await sleep(1000 * Math.min(Math.max(Number.isFinite(after) ? after : 1, 1), 60));
        continue;
      }
      if (!response.ok) {
        this.say(`cdaudio: lookup: MusicBrainz: HTTP ${response.status}`);
        break;
      }
      const text = await cappedText(response, MOST_BYTES);
      if (text === null) {
        this.say(`cdaudio: lookup: MusicBrainz's answer is larger than ${MOST_BYTES} bytes`);
        break;
      }
      await this.deliver(plan, id, text, false);
      return;
    }
    if (toc === this.asked) this.asked = ''; // asked again when the disc comes back
  }

  // The answer read into titles: taken, they are kept (by their disc ID) and wait for the
  // program; refused, it is said and nothing is kept. True when taken.
  async deliver(plan, id, json, kept) {
    const titled = await this.read(plan, id, json);
    if (!titled.startsWith('plan\n')) {
      this.say(`cdaudio: lookup: ${titled.slice(5).trim()}`);
      if (kept) this.storage.removeItem(KEPT + id);
      return false;
    }
    if (!kept) {
      try {
        this.storage.setItem(KEPT + id, json);
      } catch {
        this.say('cdaudio: lookup: the titles found cannot be kept in this browser');
      }
    }
    if (plan === this.plan) this.answer = titled;
    return true;
  }
}
