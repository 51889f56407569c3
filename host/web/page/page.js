// The page's side of the player: the browser's glue around the program in cdaudio.wasm.
// Its keys, the canvas, the sound card, the Media Session and the files given each have
// a module; this one wires them to the program, and holds the hooks a test drives (a
// script in the address, shots taken from the canvas, what the page said).
import {keyOf, Keys} from './keys.js';
import {MediaSession, STATUS} from './media.js';
import {Screen} from './screen.js';
import {PageSound} from './sound.js';

const params = new URLSearchParams(location.search);
const script = params.get('script');
// A script's run (a test, the README's picture) shows the machine's picture alone.
if (script !== null) document.getElementById('bar').hidden = true;

// What a test reads back.
const page = {
  shots: {},
  texts: {},
  ended: null,
  nowPlaying: null,
  ready: false,
  toc: null,
  said: []
};
window.cdaudioPage = page;

// ---- what the page tells the listener: a line each, beside the picture, where a screen
// reader reads it too (the native player's lines on stderr, in the same words) ----
const saidBox = document.getElementById('said');
function say(line) {
  const text = line.replace(/^cdaudio: /, '');
  page.said.push(text);
  const p = document.createElement('p');
  p.textContent = text;
  saidBox.append(p);
  saidBox.hidden = false;
}
function unsay() {
  page.said = [];
  saidBox.replaceChildren();
  saidBox.hidden = true;
}

const screen = new Screen(document, window);
const keys = new Keys();
Object.defineProperty(page, 'waited', { get: () => keys.waited });

// ---- the sound card ----
const sound = new PageSound(script === null);
// The audio engine is made once the first picture is out: making it takes the browser a
// while (its audio device opened), which a visitor would otherwise wait for to see the
// player. A key before then makes it at once.
screen.onFirstPicture = () => {
  sound.start();
import('./controls.js').then(({Words}) => {words = new Words(document, press); for (const [name, args] of toldWords.splice(0)) words[name](...args);});
import('./lookup.js').then(({Lookup}) => {lookup = new Lookup({box : document.getElementById('lookup'), read : async (...a) => (await loadChanger()).musicBrainz(...a)}); page.lookup = lookup; lookup.disc(inDrive);});
};
Object.defineProperty(page, 'sound', { get: () => sound.figures });
// A test's copy of what is handed to the sound card, from when it sets it to [].
Object.defineProperty(page, 'heardSamples', {
  get: () => sound.copies,
  set: (copies) => {
    sound.copies = copies;
  },
});

// ---- keys: the page's keyboard events, a click, the media keys ----
function press(key) {
  sound.want();
  keys.type(key);
  page.typed?.push(key); // a test's record, once it sets it to []
}
document.addEventListener('keydown', (event) => {
  const key = keyOf(event);
  if (key === null) return;
  // Enter or the space bar on a focused control is that control's (a button clicks).
  if ((key === 'Enter' || key === ' ') && event.target.closest?.('button')) return;
  event.preventDefault();
  press(key);
});

// ---- the panel's keys as controls, and words for those who cannot see the picture
// (controls.js): loaded once the first picture is out, what the program tells them before
// kept until then ----
let words = null;
const toldWords = [];
const toWords = (name) => (...args) => (words ? words[name](...args) : toldWords.push([name, args]));
document.addEventListener('pointerdown', () => sound.want());

const media = new MediaSession(navigator);
let playing = 0; // what the program last said: an index of STATUS
// A seek waits for the program's next turn, which makes it (the latest, where several came).
let seekMs = -1;
page.actions = media.act(press, () => playing === 2, (ms) => {
  sound.want();
  seekMs = ms;
  keys.nudge();
});

function nowPlaying(status, track, positionMs, lengthMs, clockMs) {
  playing = status;
  toWords('track')(track);
  sound.setPlaying(status === 1);
  page.nowPlaying = { status: STATUS[status], track, positionMs, lengthMs, clockMs };
  media.tell(status, positionMs, lengthMs);
}

// ---- discs given to the page: files chosen or dropped ----
// The changer and the files' sound are loaded the first time the page is given files:
// a visitor who plays the demo disc never loads them.
let files = null;
let changer = null;
Object.defineProperty(page, 'stretchedFiles', { get: () => files?.stretchedFiles });
async function loadChanger() {
  if (changer === null) {
    const [{ Changer }, { AudioFiles }, { Readers }] =
        await Promise.all([import('./discs.js'), import('./files.js'), import('./pcm.js')]);
    files ??= new AudioFiles(null, Number(params.get('stretch')) || undefined);
    changer ??= new Changer(files, say);
    // The files' sound is mixed by the discs module's readers, the native player's own.
    files.readers ??= changer.module_().then((m) => new Readers(m));
  }
  return changer;
}

// New discs join the changer, and the first of them goes into the drive as a person
// would put it there: E opens the tray, D closes it. What holds nothing is said.
function give(discs) {
  unsay();
  toWords('given')();
  if (!changer.give(discs)) {
    say(discs.length === 0 ? 'nothing was given'
                           : `${discs[0].name || 'the files given'}: holds no audio the player can play`);
    return;
  }
  press('e');
  press('d');
}

// Files dropped together are one disc; each folder dropped, its discs (a shelf's albums).
async function dropped(loose, folders) {
  await loadChanger();
  const discs = [];
  if (loose.length > 0) discs.push(changer.discOf('', loose.map((file) => ({ path: file.name, file }))));
  for (const folder of folders) {
    try {
      discs.push(await changer.folderOf(folder));
    } catch (error) {
      say(`${folder.name}: ${error.message}`);
    }
  }
  give(discs);
}
page.drop = dropped; // a test's drop of folders, which a drop made by a script cannot carry

document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  // What was dropped, taken at once: the drop's data is gone after the event.
  const folders = [];
  const loose = [];
  for (const item of event.dataTransfer.items) {
    if (item.kind !== 'file') continue;
    const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    if (entry && entry.isDirectory)
      folders.push(entry);
    else
      loose.push(item.getAsFile());
  }
  dropped(loose, folders);
});

// Titles for a disc that names nothing of itself, from MusicBrainz, when the person lets
// the page ask (lookup.js, loaded with the controls).
let lookup = null;
let planned = null; // the plan of the disc going into the drive
let inDrive = '';   // the plan of the disc in it
function discLoaded(toc) {
  page.toc = toc;
  // Told again when titles arrive: only a disc just planned, or none, is another disc.
  if (toc !== '' && planned === null) return;
  inDrive = toc && planned;
  planned = null;
  lookup?.disc(inDrive);
}

// A double click on the picture, or the button under it, chooses files: together they
// make one disc. A folder chosen is a folder dropped (a shelf's albums each a disc).
const chooser = document.getElementById('choose');
document.getElementById('screen').addEventListener('dblclick', (event) => {
  if (!event.target.closest('button')) chooser.click();
});
document.getElementById('chooseFiles').addEventListener('click', () => chooser.click());
const folderChooser = document.getElementById('folder');
document.getElementById('chooseFolder').addEventListener('click', () => folderChooser.click());
folderChooser.addEventListener('change', async () => {
  const chosen = [...folderChooser.files];
  folderChooser.value = '';
  if (chosen.length === 0) return;
  await loadChanger();
  const name = chosen[0].webkitRelativePath.split('/')[0];
  give([changer.discOf(name, chosen.map((file) => ({ path: file.webkitRelativePath, file })))]);
});

chooser.addEventListener('change', async () => {
  const chosen = [...chooser.files];
  chooser.value = '';
  await loadChanger();
  give([changer.discOf('', chosen.map((file) => ({ path: file.name, file })))]);
});

// ---- the end ----
// The program has ended: the engine rests, the system is told nothing plays, and the
// page offers to start the player again.
function ended(code, finalText) {
  page.ended = { code, text: finalText };
  document.body.dataset.ended = String(code);
  sound.end();
  media.end();
  if (script === null) {
    unsay();
    document.getElementById('over').hidden = false;
  }
}
document.getElementById('again').addEventListener('click', () => location.reload());

const Module = {
  cdTakeKey: () => keys.take(),
  cdTakeSeek: () => {
    const ms = seekMs;
    seekMs = -1;
    if (ms >= 0) page.seekClockMs = sound.clockMs(); // when it was made, for a test
    return ms;
  },
  cdWait: (ms) => keys.wait(ms),
  cdShowRows: (image, width, height, top) => screen.showRows(image, width, height, top),
  cdShowCursor: (row, column, shown) => screen.showCursor(row, column, shown),
  cdClockMs: () => sound.clockMs(),
  cdSound: (samples, first, frame, inFrame) => sound.take(samples, first, frame, inFrame),
  cdSoundCut: (from) => sound.cut(from),
  cdScript: script,
  cdShot: (name) => {
    page.shots[name] = screen.png();
  },
  cdText: (name, lines) => {
    page.texts[name] = lines;
  },
  cdNowPlaying: nowPlaying,
  cdEnded: ended,
  cdDiscsWaiting: () => changer?.waiting ?? 0,
  cdPlanDisc: () => changer.plan().then((plan) => {
    planned = plan;
    return plan;
  }),
  cdDiscPlaying: (ids) => files.setPlaying(ids),
  cdReadAudio: (id, first, out) => files.read(id, first, out),
  cdDiscLoaded: discLoaded,
  cdTakeTitles: () => lookup?.take() ?? null,
  cdTitles: (title, artist, album) => {
    toWords('title')(title);
    media.titles(title, artist, album);
  },
  cdStatus: toWords('status'),
  cdControls: toWords('controls'),
  cdCaption: toWords('caption'),
  printErr: (line) => console.error(line),
  // The program compiled as the page began to load (boot.js).
  instantiateWasm: (imports, receive) => {
    window.cdaudioCompiling.then(
        (module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)));
    return {};
  },
};
window.createCdaudio(Module).then(() => {
  page.ready = true;
});

if ('serviceWorker' in navigator && script === null) {
  navigator.serviceWorker.register('service-worker.js').catch(() => {});
}
