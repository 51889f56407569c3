// The discs given to the page, files chosen or dropped, in the page's changer: the
// discs module (cdaudio-discs.js, loaded the first time files are given) lays each out
// as the native player does; the page finds out what it asks of the files (a sheet's
// text, a file's tags or length) and tells it, until the disc is made.
import {bytesOf} from './files.js';

const TAGS_AT_ONCE = 16; // files whose ends are read together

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

// The discs module's answer, as lines: "said" lines (for the listener), "discs" (an album
// of several discs), the first file a disc plays.
export function readAnswer(answer) {
  const lines = answer.split('\n');
  const discs = lines.find((line) => line.startsWith('discs '));
  const first = /\nfile (\d+)/.exec(answer);
  return {
    said: lines.filter((line) => line.startsWith('said ')).map((line) => line.slice(5)),
    numbers: discs === undefined ? null : discs.slice(6).split(' ').map(Number),
    firstFile: first ? Number(first[1]) : null,
  };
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
      withBytes(m, utf8(''), (at) => m._discs_begin(at, 0, 0));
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
    withBytes(m, utf8(disc.name), (name) => m._discs_begin(name, disc.name === '' ? 1 : 0, disc.number ?? 0));
    for (const { id, path } of disc.files) {
      withBytes(m, utf8(path), (p) => m._discs_file(id, p, files.files.get(id).size));
    }
    let keep = true; // the disc's first file stays decoded, for its play
    const tagsGiven = new Set();
    for (;;) {
      const answer = answerOf(m, m._discs_plan());
      if (!answer.startsWith('need ')) {
        const { said, numbers, firstFile } = readAnswer(answer);
        said.forEach((line) => this.say(line));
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
      const [, what, idText, more] = answer.split(' ');
      const id = Number(idText);
      if (what === 'text') {
        const bytes = await bytesOf(files.files.get(id).slice(0, Number(more)));
        withBytes(m, bytes, (text) => m._discs_text(id, text, bytes.length));
      } else if (what === 'tags') {
        // The ends of this file and of the next few not yet read, together: the plan asks
        // each file's in turn, and reading them together spares it a question for each.
        const wanted =
            [id, ...disc.files.map((f) => f.id).filter((w) => w !== id && !tagsGiven.has(w))].slice(0, TAGS_AT_ONCE);
        const ends = await Promise.all(wanted.map((w) => {
          const file = files.files.get(w);
          return Promise.all(
              [bytesOf(file.slice(0, Number(more))), bytesOf(file.slice(Math.max(0, file.size - Number(more))))]);
        }));
        wanted.forEach((w, i) => {
          tagsGiven.add(w);
          const [head, tail] = ends[i];
          const size = files.files.get(w).size;
          withBytes(m, head, (h) => withBytes(m, tail, (t) => m._discs_tags(w, h, head.length, t, tail.length, size)));
        });
      } else if (what === 'samples') {
        const pcm = await files.length(id, keep);
        keep = false;
        m._discs_samples(id, pcm === null ? -1 : pcm.length);
      } else {
        m._discs_raw(id, files.raw(id, more === '1'));
      }
    }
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
