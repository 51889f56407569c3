// The discs given to the page, files chosen or dropped, in the page's changer: the
// discs module (cdaudio-discs.js, loaded the first time files are given) plans each with
// the native player's planner, and asks the page what only the browser can tell (a
// sheet's text, the ends of files, their decoded lengths), waiting for each answer.
import {bytesOf} from './files.js';
import {withBytes} from './pcm.js';

const utf8 = (text) => new TextEncoder().encode(text);

// The discs module's answer (plan_text.h): the first file the disc plays.
export function readAnswer(answer) {
  const first = /\nfile (\d+)/.exec(answer);
  // "gain ID SAMPLE FACTOR": file ID heard at FACTOR from SAMPLE on.
  const gains = new Map();
  for (const [, id, from, factor] of answer.matchAll(/\ngain (\d+) (\d+) ([\d.]+)/g)) {
    if (!gains.has(Number(id))) gains.set(Number(id), []);
    gains.get(Number(id)).push([Number(from), Number(factor)]);
  }
  return { firstFile: first ? Number(first[1]) : null, gains };
}

// Runs jobs at most `most` at a time: decoding a whole file holds its sound in memory.
export function limited(most) {
  let running = 0;
  const waiting = [];
  const next = () => {
    if (running >= most || waiting.length === 0) return;
    const { job, resolve, reject } = waiting.shift();
    ++running;
    job().then(resolve, reject).finally(() => {
      --running;
      next();
    });
  };
  return (job) => new Promise((resolve, reject) => {
           waiting.push({ job, resolve, reject });
           next();
         });
}

// Byte arrays in the module's memory as the discs module reads them: each a 32-bit
// little-endian length and its bytes. The module frees them.
function written(m, arrays) {
  const size = arrays.reduce((sum, a) => sum + 4 + a.length, 0);
  const at = m._malloc(Math.max(size, 1));
  const view = new DataView(m.HEAPU8.buffer);
  let to = at;
  for (const a of arrays) {
    view.setUint32(to, a.length, true);
    m.HEAPU8.set(a, to + 4);
    to += 4 + a.length;
  }
  return at;
}

export class Changer {
  // `files`: the page's AudioFiles; `say`: a line for the listener.
  constructor(files, say, load = loadDiscsModule) {
    this.files = files;
    this.say = say;
    this.load = load;
    this.given = 0; // how many things were given (a drop's folder, files chosen together)
    this.module = null;
    this.turn = Promise.resolve();
  }

  get waiting() {
    return this.given;
  }

  // The discs module, ready to ask the page what the planner asks: a file's bytes, both
  // ends of files, their lengths (decoded two at a time; the first decoded of a disc
  // stays decoded, for its play), each answered once.
  module_() {
    this.module ??= this.load().then((m) => {
      const files = this.files;
      m.discsSay = (line) => this.say(line);
      m.discsAsk = async (what, ids, number) => {
        if (what === 'text') return written(m, [await bytesOf(files.files.get(ids[0]).slice(0, number))]);
        if (what === 'ends') {
          const ends = await Promise.all(ids.map((id) => {
            const file = files.files.get(id);
            return Promise.all([bytesOf(file.slice(0, number)), bytesOf(file.slice(Math.max(0, file.size - number)))]);
          }));
          return written(m, ends.flat());
        }
        if (what === 'decode') {
          ids.forEach((id) => this.lengthOf(id));
          return 0;
        }
        if (what === 'samples') {
          const pcm = await this.lengthOf(ids[0]);
          return pcm === null ? -1 : pcm.length;
        }
        return files.raw(ids[0], number === 1);
      };
      return m;
    });
    return this.module;
  }

  // A file's length as the page decodes it, asked once a plan.
  lengthOf(id) {
    if (!this.lengths.has(id)) {
      const kept = this.keep;
      this.keep = false;
      this.lengths.set(id, this.decode(() => this.files.length(id, kept)));
    }
    return this.lengths.get(id);
  }

  // The discs module plans one disc at a time: each use of it waits for the one before
  // to end (a folder dropped while a disc loads).
  inTurn(work) {
    const done = this.turn.then(work);
    this.turn = done.catch(() => {});
    return done;
  }

  // What was given joins the changer, the first of its discs the next to go in. False
  // when none of it holds a file.
  give(given) {
    const some = given.filter((g) => g.files.length > 0);
    if (some.length === 0) return false;
    this.given += some.length;
    this.inTurn(async () => {
      const m = await this.module_();
      for (const { name, files } of some) {
        for (const { id, path } of files) {
          withBytes(m, utf8(path), (p) => m._discs_file(id, p, this.files.files.get(id).size));
        }
        withBytes(m, utf8(name), (n) => m._discs_give(n, name === '' ? 1 : 0));
      }
    });
    return true;
  }

  // Files chosen together, each known by its name.
  discOf(name, list) {
    return { name, files: list.map(({ path, file }) => ({ id: this.files.add(file), path })) };
  }

  // A folder dropped, every file below it with its path from the folder's name on: the
  // changer makes of it a disc, or a disc for each album of a shelf, as natively.
  async folderOf(entry) {
    return this.discOf(entry.name, await readTree(entry, entry.name));
  }

  // A disc's plan titled by MusicBrainz's answer for it, or "none " and why not, read by
  // the discs module in its turn.
  musicBrainz(plan, id, json) {
    return this.inTurn(async () => {
      const m = await this.module_();
      return m.ccall('discs_musicbrainz', 'string', ['string', 'string', 'string'], [plan, id, json]);
    });
  }

  // The next disc of the changer as the discs module makes it (plan_text.h), "none\n"
  // with a line said where it makes none.
  plan() {
    return this.inTurn(() => this.planNext()).catch((error) => {
      this.say(`the files given could not be read: ${error.message}`);
      return 'none\n';
    });
  }

  async planNext() {
    const m = await this.module_();
    this.decode = limited(2);
    this.lengths = new Map();
    this.keep = true;
    const answer = await m.ccall('discs_next', 'string', [], [], { async: true });
    // The first track's file decoded before the disc goes in, so that it plays at once.
    const { firstFile, gains } = readAnswer(answer);
    this.files.setGains(gains);
    if (firstFile !== null) await this.files.prepare(firstFile);
    return answer;
  }
}

// The discs module, loaded.
function loadDiscsModule() {
  return new Promise((resolve, reject) => {
    const element = document.createElement('script');
    element.src = 'cdaudio-discs.js';
    element.onload = () => resolve(window.createCdaudioDiscs());
    element.onerror = () => reject(new Error('cdaudio-discs.js did not load'));
    document.head.append(element);
  });
}

// Every file below a folder, with its path from `at` on ("Shelf/Album/01.flac").
async function readTree(entry, at) {
  const entries = [];
  const reader = entry.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    entries.push(...batch);
  }
  const found = await Promise.all(entries.map(async (e) => {
    if (e.isDirectory) return readTree(e, `${at}/${e.name}`);
    if (!e.isFile) return [];
    const file = await new Promise((resolve, reject) => e.file(resolve, reject));
    return [{ path: `${at}/${e.name}`, file }];
  }));
  return found.flat();
}
