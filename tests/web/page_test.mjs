// The page in the system's Chromium against the native player, in the same run:
//   node page_test.mjs SITE_DIR NATIVE_PLAYER WORK_DIR
// Every screen of a script is pixel for pixel the native headless mode's; Q, ESC and EXIT
// act as natively; keys typed fast keep their order; the sound runs on the AudioContext's
// clock; the Media Session follows the track; the page plays offline once installed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';
import { serve } from './serve.mjs';

const [siteDir, nativePlayer, workDir] = process.argv.slice(-3).map((p) => path.resolve(p));
const sourceDir = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const ARGS = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'];
if (process.getuid && process.getuid() === 0) ARGS.push('--no-sandbox');

// No test waits for ever: a page that never answers fails its test.
const LIMIT = { timeout: 120000 };

let site;
let browser;

before(async () => {
  fs.mkdirSync(workDir, { recursive: true });
  site = await serve(path.resolve(siteDir));
  browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args: ARGS,
    userDataDir: fs.mkdtempSync(path.join(workDir, 'profile-')) });
}, LIMIT);

after(async () => {
  await browser?.close();
  site?.close();
});

async function openPage(query = '', at = site) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.setDefaultTimeout(15000);
  await page.setViewport({ width: 1300, height: 1000 });
  await page.goto(at.url + query);
  page.errors = errors;
  return page;
}

// The native player on a script in a folder of its own; its shots and its stdout.
function runNative(name, script) {
  const dir = fs.mkdtempSync(path.join(workDir, `native-${name}-`));
  fs.writeFileSync(path.join(dir, 'script'), script);
  const stdout = execFileSync(nativePlayer, ['--display', 'headless', '--audio', 'none', '--script', 'script'],
    { cwd: dir, encoding: 'utf8' });
  return { dir, stdout };
}

// The same script in the page; resolves when the run has ended.
async function runPage(script) {
  const page = await openPage(`?script=${encodeURIComponent(script)}`);
  await page.waitForFunction(() => window.cdaudioPage.ended !== null, { timeout: 60000 });
  const result = await page.evaluate(() => window.cdaudioPage);
  assert.deepEqual(page.errors, []);
  await page.close();
  return result;
}

// Both PNGs decoded by the browser and compared pixel by pixel: the number of pixels that
// differ (all of them when the sizes differ), and the sizes.
async function comparePngs(a, b) {
  const page = await browser.newPage();
  const result = await page.evaluate(async (x, y) => {
    const pixels = async (url) => {
      const image = new Image();
      image.src = url;
      await image.decode();
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      return { width: image.width, height: image.height, data: context.getImageData(0, 0, image.width, image.height).data };
    };
    const [p, q] = [await pixels(x), await pixels(y)];
    let differ = p.width * p.height;
    if (p.width === q.width && p.height === q.height) {
      differ = 0;
      for (let i = 0; i < p.data.length; i += 4) {
        if (p.data[i] !== q.data[i] || p.data[i + 1] !== q.data[i + 1] || p.data[i + 2] !== q.data[i + 2]) ++differ;
      }
    }
    return { differ, sizes: [`${p.width}x${p.height}`, `${q.width}x${q.height}`] };
  }, a, b);
  await page.close();
  return result;
}

const pngUrl = (file) => `data:image/png;base64,${fs.readFileSync(file).toString('base64')}`;

// Start, play, next, pause, eject, close, stop, the saver after 3, 500 and 537 frames,
// back from the saver, the disc's end.
const SCREENS = `poll 2
shot start.png
key p
poll 2
wait 5.5
poll
shot play.png
key n
poll 2
wait 1
poll
shot next.png
key a
poll 2
shot pause.png
key e
poll 2
shot eject.png
key d
poll 2
wait 2
poll 2
shot close.png
key s
poll 2
shot stop.png
key space
poll 3
shot saver-3.png
poll 497
shot saver-500.png
poll 37
shot saver-537.png
key x
poll 3
shot back.png
key p
poll 2
wait 2920
poll 3
shot end.png
`;

test('every screen is the native headless mode\'s, pixel for pixel', LIMIT, async () => {
  const native = runNative('screens', SCREENS);
  const inPage = await runPage(SCREENS);
  assert.equal(inPage.ended.code, 0);
  const names = [...SCREENS.matchAll(/^shot (\S+)$/gm)].map((m) => m[1]);
  assert.equal(names.length, 12);
  assert.deepEqual(Object.keys(inPage.shots).sort(), [...names].sort());
  for (const name of names) {
    const result = await comparePngs(pngUrl(path.join(native.dir, name)), inPage.shots[name]);
    assert.equal(result.sizes[0], result.sizes[1], name);
    assert.equal(result.differ, 0, `${name}: ${result.differ} pixels differ`);
  }
});

test('Q ends the run with the exit banner, as natively', LIMIT, async () => {
  const script = 'poll 2\nkey q\npoll 2\n';
  const native = runNative('quit', script);
  const inPage = await runPage(script);
  assert.equal(inPage.ended.code, 0);
  assert.match(inPage.ended.text, /CD Tunevox For DOS 1\.0/);
  assert.equal(inPage.ended.text, native.stdout);
});

test('ESC opens the prompt, a command is answered, EXIT restarts the player', LIMIT, async () => {
  const keys = (text) => [...text].map((c) => `key ${c === ' ' ? 'space' : c}`).join('\n');
  const script = `poll 2\nkey esc\npoll 2\n${keys('dir')}\nkey enter\npoll 2\ntext prompt.txt\n` +
    `${keys('exit')}\nkey enter\npoll 3\nshot back.png\nkey q\npoll 2\n`;
  const inPage = await runPage(script);
  const lines = inPage.texts['prompt.txt'].split('\n');
  assert.equal(lines[0], 'Type Exit To Return To CD Tunevox For DOS...');
  assert.deepEqual(lines.slice(1, 5), ['', 'C:\\>dir', 'Bad command or file name', '']);
  assert.equal(lines[5], 'C:\\>');
  // Back in the player: its panel, drawn anew.
  const native = runNative('restart', 'poll 2\nshot back.png\n');
  const result = await comparePngs(pngUrl(path.join(native.dir, 'back.png')), inPage.shots['back.png']);
  assert.equal(result.differ, 0);
  assert.equal(inPage.ended.code, 0);
});

// The canvas of a page running for a person, as a PNG.
const canvasPng = (page) => page.evaluate(() => document.getElementById('picture').toDataURL('image/png'));

test('keys typed fast reach the program in order, none lost', LIMIT, async () => {
  const typed = 'the quick brown fox jumps over the lazy dog 0123456789';
  const page = await openPage();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.getElementById('cursor').hidden === false);
  // All at once, within one task of the page: far more than the BIOS buffer holds arrive
  // before the program's next poll.
  await page.evaluate((text) => {
    for (const key of text) document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
  }, typed);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const shown = await canvasPng(page);
  assert.deepEqual(page.errors, []);
  await page.close();
  // The same keys one at a time, from a script.
  const keys = [...typed].map((c) => `key ${c === ' ' ? 'space' : c}`).join('\npoll\n');
  const scripted = await runPage(`poll 2\nkey esc\npoll 2\n${keys}\npoll 2\nshot typed.png\n`);
  const result = await comparePngs(scripted.shots['typed.png'], shown);
  assert.equal(result.differ, 0);
});

test('the drive\'s clock is the AudioContext\'s, and the sound card hears the play', LIMIT, async () => {
  const page = await openPage();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  await page.keyboard.press('p');
  await page.waitForFunction(() => window.cdaudioPage.sound?.heard > 44100, { timeout: 20000 });
  const sample = () => page.evaluate(() => ({ ...window.cdaudioPage.sound }));
  const first = await sample();
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const second = await sample();
  assert.equal(second.state, 'running');
  // The drive's clock moves exactly as the audio clock does.
  const audioMs = second.audioMs - first.audioMs;
  const clockMs = second.clockMs - first.clockMs;
  assert.ok(audioMs > 500, `audio clock moved ${audioMs} ms`);
  assert.ok(Math.abs(clockMs - audioMs) < 1, `clock ${clockMs} ms, audio ${audioMs} ms`);
  // What was heard was sound, from the play's start to now, none of it missed.
  assert.ok(second.audible > first.audible);
  assert.ok(second.late === 0, `${second.late} samples came too late`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the Media Session follows the track, and its actions act', LIMIT, async () => {
  const page = await openPage();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  const session = () => page.evaluate(() => ({
    state: navigator.mediaSession.playbackState,
    title: navigator.mediaSession.metadata?.title ?? null,
  }));
  await page.evaluate(() => window.cdaudioPage.actions.play());
  await page.waitForFunction(() => navigator.mediaSession.playbackState === 'playing');
  assert.deepEqual(await session(), { state: 'playing', title: 'Track 1' });
  await page.evaluate(() => window.cdaudioPage.actions.nexttrack());
  await page.waitForFunction(() => navigator.mediaSession.metadata?.title === 'Track 2');
  await page.evaluate(() => window.cdaudioPage.actions.pause());
  await page.waitForFunction(() => navigator.mediaSession.playbackState === 'paused');
  await page.evaluate(() => window.cdaudioPage.actions.play());
  await page.waitForFunction(() => navigator.mediaSession.playbackState === 'playing');
  assert.deepEqual(await session(), { state: 'playing', title: 'Track 2' });
  await page.evaluate(() => window.cdaudioPage.actions.stop());
  await page.waitForFunction(() => navigator.mediaSession.playbackState === 'none');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('once visited, the page plays with the network cut', LIMIT, async () => {
  // A server of its own, shut down once the page is installed: nothing answers any more.
  const own = await serve(siteDir);
  const page = await openPage('', own);
  await page.waitForFunction(() => window.cdaudioPage.ready);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  own.close();
  await page.setOfflineMode(true);
  await page.reload();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  await page.keyboard.press('p');
  await page.waitForFunction(() => window.cdaudioPage.nowPlaying?.status === 'playing');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the page asks for its own files only', LIMIT, async () => {
  const page = await openPage();
  const asked = [];
  page.on('request', (r) => asked.push(r.url()));
  await page.reload();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  assert.ok(asked.length > 0);
  for (const url of asked) assert.ok(url.startsWith(site.url), url);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// What a visitor loads before the first picture, gzipped as a static host sends it.
test('the program and the page\'s scripts load within 80 KB gzipped', () => {
  const sent = ['cdaudio.wasm', 'cdaudio.js', 'boot.js', 'page.js', 'sound-worklet.js']
    .map((f) => zlib.gzipSync(fs.readFileSync(path.join(siteDir, f)), { level: 9 }).length);
  const total = sent.reduce((a, b) => a + b, 0);
  assert.ok(total <= 80 * 1024, `${total} bytes gzipped`);
});

// A small album as people's files are: FLAC, an MP3 at 48 kHz, a mono WAV, a picture, in
// an order only natural sorting gets right (2 before 10).
function makeAlbum(name) {
  const dir = fs.mkdtempSync(path.join(workDir, `${name}-`));
  const make = (file, args) => execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 'lavfi', ...args, path.join(dir, file)]);
  make('01 First.flac', ['-i', 'sine=frequency=440:duration=3', '-ar', '44100', '-ac', '2']);
  make('2 Second.mp3', ['-i', 'sine=frequency=660:duration=4', '-ar', '48000', '-ac', '2']);
  make('10 Third.wav', ['-i', 'sine=frequency=880:duration=2.5', '-ar', '44100', '-ac', '1']);
  fs.writeFileSync(path.join(dir, 'cover.jpg'), 'not a picture, and not audio');
  return dir;
}

const nativeToc = (dir) => execFileSync(nativePlayer, ['--disc', dir, '--toc'], { encoding: 'utf8' });

test('files chosen are a disc with the native table of contents, and play with their titles', LIMIT, async () => {
  const album = makeAlbum('chosen');
  const page = await openPage();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  const chooser = await page.$('#choose');
  await chooser.uploadFile(...fs.readdirSync(album).map((f) => path.join(album, f)));
  await page.waitForFunction(() => window.cdaudioPage.toc !== null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => window.cdaudioPage.toc), nativeToc(album));
  await page.keyboard.press('n'); // from the stop, N plays track 2
  await page.waitForFunction(() => window.cdaudioPage.nowPlaying?.status === 'playing');
  await page.waitForFunction(() => document.title === 'CD Tunevox - 2. 2 Second');
  assert.equal(await page.evaluate(() => navigator.mediaSession.metadata.title), '2 Second');
  // What plays is the file's sound: the card hears it.
  await page.waitForFunction(() => window.cdaudioPage.sound?.audible > 22050, { timeout: 20000 });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a folder dropped on the page goes into the drive, a second one after it', LIMIT, async () => {
  const albums = [makeAlbum('dropped'), makeAlbum('dropped')];
  fs.rmSync(path.join(albums[1], '01 First.flac'));
  const page = await openPage();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  // The files as a drop carries them (a drop made by a script carries no folder entries).
  const drop = async (dir) => {
    const list = fs.readdirSync(dir).map((f) => ({ name: f, data: fs.readFileSync(path.join(dir, f)).toString('base64') }));
    await page.evaluate((entries) => {
      const transfer = new DataTransfer();
      for (const { name, data } of entries) {
        transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
      }
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, list);
  };
  await drop(albums[0]);
  await page.waitForFunction(() => window.cdaudioPage.toc !== null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => window.cdaudioPage.toc), nativeToc(albums[0]));
  await page.evaluate(() => {
    window.cdaudioPage.toc = null;
  });
  await drop(albums[1]);
  await page.waitForFunction(() => window.cdaudioPage.toc !== null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => window.cdaudioPage.toc), nativeToc(albums[1]));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the README\'s picture of the page is what the page shows', LIMIT, async () => {
  // The panel while the demo disc plays, as scripts/screenshots.sh makes it natively.
  const script = 'key p\nwait 83.5\nkey n\nwait 4.2\npoll\n';
  const page = await openPage(`?script=${encodeURIComponent(script)}`);
  await page.setViewport({ width: 1280, height: 960 });
  await page.waitForFunction(() => window.cdaudioPage.ended !== null, { timeout: 60000 });
  const made = path.join(workDir, 'page.png');
  await page.screenshot({ path: made });
  await page.close();
  const result = await comparePngs(pngUrl(made), pngUrl(path.join(sourceDir, 'docs/page.png')));
  assert.equal(result.differ, 0, `docs/page.png differs from the page (${result.differ} pixels): copy ${made} there`);
});
