// The discs given to the page, files chosen or dropped, in the page's changer: the
// discs module (cdaudio-discs.js, loaded the first time files are given) plans each with
// the native player's planner, and asks the page what only the browser can tell (a
// sheet's text, the ends of files, their decoded lengths), waiting for each answer.
import {bytesOf} from './files.js';

// `bytes` in the module's memory, NUL-terminated, for the length of one call.
function withBytes(m, bytes, call) {
  const at = m._malloc(bytes.length + 1);
  m.HEAPU8.set(bytes, at);
  m.HEAPU8[at + bytes.length] = 0;
  try {
    return call(at);
  } finally {
    m._free(at);
  }
}
const utf8 = (text) => new TextEncoder().encode(text);
const answerOf = (m, at) => new TextDecoder().decode(m.HEAPU8.subarray(at, m.HEAPU8.indexOf(0, at)));

// The discs module's answer (plan_text.h): "discs" (an album of several discs), the first
// file a disc plays.
export function readAnswer(answer) {
  const discs = answer.split('\n').find((line) => line.startsWith('discs '));
  const first = /\nfile (\d+)/.exec(answer);
  return {
    numbers: discs === undefined ? null : discs.slice(6).split(' ').map(Number),
    firstFile: first ? Number(first[1]) : null,
  };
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
    this.discs = []; // every disc given: {name, files: [{id, path}]}, and of an album of discs its number
    this.next = 0;
    this.module = null;
    this.turn = Promise.resolve();
  }

  get waiting() {
    return this.discs.length;
  }

  module_() {
    this.module ??= this.load();
    return this.module;
  }

  // The discs module holds one disc's files at a time: each use of it waits for the one
  // before to end (a folder dropped while a disc loads).
  inTurn(work) {
    const done = this.turn.then(work);
    this.turn = done.catch(() => {});
    return done;
  }

  // New discs join the changer; the first of them is the next to go in. False when none
  // holds a file.
  give(discs) {
    const given = discs.filter((d) => d.files.length > 0);
    if (given.length === 0) return false;
    this.next = this.discs.length;
    this.discs.push(...given);
    return true;
  }

  // A disc of files, each with its path within what was given.
  discOf(name, list) {
    return { name, files: list.map(({ path, file }) => ({ id: this.files.add(file), path })) };
  }

  // What `use` makes of names given to the discs module, their ids their places.
  named(names, use) {
    return this.inTurn(async () => {
      const m = await this.module_();
      names.forEach((name, i) => withBytes(m, utf8(name), (at) => m._discs_file(i, at, 0)));
      return use(m);
    });
  }

  // Whether the files named hold music of their own, or only folders of it may.
  holdsMusic(names) {
    return this.named(names, (m) => m._discs_holds_music() !== 0);
  }

  // The places of the names in natural order.
  naturalOrder(names) {
    return this.named(names, (m) => answerOf(m, m._discs_natural_order()).trim().split(' ').map(Number));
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
    const at = this.next;
    const disc = this.discs[at];
    this.next = (at + 1) % this.discs.length;
    const m = await this.module_();
    const files = this.files;
    for (const { id, path } of disc.files) {
      withBytes(m, utf8(path), (p) => m._discs_file(id, p, files.files.get(id).size));
    }
    // What the planner asks, each answered once: a file's bytes, both ends of files, their
    // lengths (decoded two at a time; the disc's first file stays decoded, for its play).
    const decode = limited(2);
    const lengths = new Map();
    let keep = true;
    const lengthOf = (id) => {
      if (!lengths.has(id)) {
        const kept = keep;
        keep = false;
        lengths.set(id, decode(() => files.length(id, kept)));
      }
      return lengths.get(id);
    };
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
        ids.forEach(lengthOf);
        return 0;
      }
      if (what === 'samples') {
        const pcm = await lengthOf(ids[0]);
        return pcm === null ? -1 : pcm.length;
      }
      return files.raw(ids[0], number === 1);
    };
    const answer = await m.ccall(
        'discs_plan', 'string', ['string', 'number', 'number'], [disc.name, disc.name === '' ? 1 : 0, disc.number ?? 0],
        { async: true });
    const { numbers, firstFile } = readAnswer(answer);
    // An album of several discs in one folder: a disc for each number in the changer,
    // the first of them going in now.
    if (numbers !== null) {
      const following = this.next === (at + 1) % this.discs.length; // no disc given meanwhile
      this.discs.splice(at, 1, ...numbers.map((number) => ({...disc, number })));
      this.next = following ? (at + 1) % this.discs.length : this.next + numbers.length - 1;
    }
    // The first track's file decoded before the disc goes in, so that it plays at once.
    if (firstFile !== null) await files.prepare(firstFile);
    return answer;
  }

  // A folder is a disc; a folder of folders with no music of its own (a shelf, an album
  // of discs) is a disc for each, in natural order, as natively.
  async discsOfFolder(entry) {
    const { list, folders } = await readFolder(entry);
    if (folders.length === 0 || await this.holdsMusic(list.map((f) => f.path))) return [this.discOf(entry.name, list)];
    const order = await this.naturalOrder(folders.map((f) => f.name));
    const found = [];
    for (const i of order) found.push(...await this.discsOfFolder(folders[i]));
    return found;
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

// A folder's files and subfolders, each with its path below the folder.
async function readFolder(entry) {
  const entries = [];
  const reader = entry.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    entries.push(...batch);
  }
  const fileEntries = entries.filter((e) => e.isFile);
  const list = await Promise.all(fileEntries.map(
      (e) => new Promise((resolve, reject) => e.file(resolve, reject)).then((file) => ({ path: e.name, file }))));
  return { list, folders: entries.filter((e) => e.isDirectory) };
}
