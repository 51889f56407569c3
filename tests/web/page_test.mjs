// The page in the system's Chromium against the native player, in the same run:
//   node page_test.mjs SITE_DIR NATIVE_PLAYER WORK_DIR
// Every screen of a script is pixel for pixel the native headless mode's; Q, ESC and EXIT
// act as natively; keys typed fast keep their order; the sound runs on the AudioContext's
// clock; the Media Session follows the track; the page plays offline once installed.
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

import {serve} from './serve.mjs';

const [siteDir, nativePlayer, workDir] = process.argv.slice(-3).map((p) => path.resolve(p));
const sourceDir = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const ARGS = [
  '--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--autoplay-policy=no-user-gesture-required'
];
if (process.getuid && process.getuid() === 0) ARGS.push('--no-sandbox');

// No test waits for ever: a page that never answers fails its test.
const LIMIT = {
  timeout: 120000
};

let site;
let browser;

before(async () => {
  fs.mkdirSync(workDir, { recursive: true });
  site = await serve(path.resolve(siteDir));
  browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ARGS,
    userDataDir: fs.mkdtempSync(path.join(workDir, 'profile-'))
  });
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
  const stdout = execFileSync(
      nativePlayer, ['--display', 'headless', '--audio', 'none', '--script', 'script'], { cwd: dir, encoding: 'utf8' });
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
      return {
        width: image.width,
        height: image.height,
        data: context.getImageData(0, 0, image.width, image.height).data
      };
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
  const sample = () => page.evaluate(() => ({...window.cdaudioPage.sound }));
  const first = await sample();
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const second = await sample();
  assert.equal(second.state, 'running');
  // The drive's clock moves exactly as the audio clock does.
  const audioMs = second.audioMs - first.audioMs;
  const clockMs = second.clockMs - first.clockMs;
  assert.ok(audioMs > 500, `audio clock moved ${audioMs} ms`);
  assert.ok(Math.abs(clockMs - audioMs) < 1, `clock ${clockMs} ms, audio ${audioMs} ms`);
  // What was heard was sound, and once it runs none of it comes too late (only the
  // moment the engine took to start may pass unheard, as on a sound card).
  assert.ok(second.audible > first.audible);
  assert.ok(first.late < 44100 / 20, `${first.late} samples came too late at the start`);
  assert.equal(second.late, first.late, 'samples came too late while playing');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A tap on what reaches the speakers: an AnalyserNode beside the destination. For each
// key pressed, when sound first came out after it: counted only once the context has
// played past the moment of the key, so what the tap held from before is not taken; and
// when sound last came out at all.
async function openTappedPage() {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    const connect = AudioNode.prototype.connect;
    AudioNode.prototype.connect = function tapped(target, ...rest) {
      const result = connect.call(this, target, ...rest);
      if (target instanceof AudioDestinationNode) {
        const context = this.context;
        const analyser = new AnalyserNode(context, { fftSize: 256 });
        connect.call(this, analyser);
        const samples = new Float32Array(analyser.fftSize);
        const tap = { pressedAt: null, contextAt: 0, heardAt: null, lastHeard: null, now: () => context.currentTime };
        window.cdTap = tap;
        addEventListener('keydown', () => {
          Object.assign(tap, { pressedAt: performance.now(), contextAt: context.currentTime, heardAt: null });
        }, true);
        setInterval(() => {
          if (tap.pressedAt === null || tap.heardAt !== null) return;
          if (context.currentTime < tap.contextAt + samples.length / context.sampleRate) return;
          analyser.getFloatTimeDomainData(samples);
          if (samples.some((x) => x !== 0)) tap.heardAt = performance.now();
        }, 2);
        // And when sound last came out, by the context's clock, looked at four times a second.
        const last = new Float32Array(analyser.fftSize);
        setInterval(() => {
          analyser.getFloatTimeDomainData(last);
          if (last.some((x) => x !== 0)) tap.lastHeard = context.currentTime;
        }, 250);
      }
      return result;
    };
  });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(site.url);
  await page.waitForFunction(() => window.cdaudioPage.ready && window.cdTap !== undefined);
  return page;
}

// How long after the key sound came out of the page, in ms.
async function heardAfterKey(page, key) {
  await page.keyboard.press(key);
  await page.waitForFunction(() => window.cdTap.heardAt !== null, { timeout: 30000 });
  return page.evaluate(() => window.cdTap.heardAt - window.cdTap.pressedAt);
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test(
    'sound comes within 150 ms of P however long the page sat, and the engine rests when stopped', LIMIT, async (t) => {
      const page = await openTappedPage();
      const state = () => page.evaluate(() => window.cdaudioPage.sound.state);
      // Nothing plays: the audio engine is made, and rests.
      await page.waitForFunction(() => window.cdaudioPage.sound?.state === 'suspended');
      await pause(3000);
      const first = await heardAfterKey(page, 'p');
      assert.ok(first < 150, `heard ${first} ms after P, the page having sat 3 s`);
      assert.equal(await state(), 'running');
      // S: the engine rests; P: it runs again, and is heard as soon.
      await page.keyboard.press('s');
      await page.waitForFunction(() => window.cdaudioPage.sound.state === 'suspended', { timeout: 5000 });
      await pause(1500);
      const again = await heardAfterKey(page, 'p');
      assert.ok(again < 150, `heard ${again} ms after P, the engine having rested`);
      // A tab hidden and shown again: still heard on time.
      const other = await browser.newPage();
      await other.bringToFront();
      await pause(500);
      await page.bringToFront();
      await other.close();
      await page.keyboard.press('s');
      await page.waitForFunction(() => window.cdaudioPage.sound.state === 'suspended', { timeout: 5000 });
      const shown = await heardAfterKey(page, 'p');
      assert.ok(shown < 150, `heard ${shown} ms after P, the tab hidden and shown`);
      t.diagnostic(`heard after P: ${[first, again, shown].map((ms) => ms.toFixed(0)).join(', ')} ms`);
      // Q, pressed while the engine rests, so that the key's own resume is still under way
      // when the program ends: the engine rests, the system is told nothing plays, and the
      // page offers to start again.
      await page.keyboard.press('s');
      await page.waitForFunction(() => window.cdaudioPage.sound.state === 'suspended', { timeout: 5000 });
      await page.keyboard.press('q');
      await page.waitForFunction(() => window.cdaudioPage.ended !== null);
      await pause(1000);
      assert.equal(await page.evaluate(() => window.cdaudioPage.sound.state), 'suspended');
      assert.equal(await page.evaluate(() => navigator.mediaSession.playbackState), 'none');
      assert.equal(await page.$eval('#over', (e) => e.hidden), false);
      assert.match(await page.$eval('#again', (e) => e.textContent), /Start the player again/);
      assert.deepEqual(page.errors, []);
      await page.close();
    });

test('an MP3 album chosen straight after load is heard on P at once', LIMIT, async (t) => {
  const dir = fs.mkdtempSync(path.join(workDir, 'mp3-'));
  const files = [1, 2, 3].map((n) => path.join(dir, `0${n} Song.mp3`));
  for (const [i, file] of files.entries()) {
    execFileSync('ffmpeg', [
      '-loglevel', 'error', '-f', 'lavfi', '-i', `sine=frequency=${440 + 110 * i}:duration=4`, '-ar', '44100', '-ac',
      '2', '-b:a', '128k', file
    ]);
  }
  const page = await openTappedPage();
  await (await page.$('#choose')).uploadFile(...files);
  await pageToc(page);
  const heardAfter = await heardAfterKey(page, 'p');
  t.diagnostic(`heard ${heardAfter.toFixed(0)} ms after P`);
  assert.ok(heardAfter < 150, `heard ${heardAfter} ms after P`);
  // And it goes on being heard, on time: none of what is sent comes too late.
  await page.waitForFunction(() => window.cdaudioPage.sound.audible > 44100 * 2, { timeout: 20000 });
  assert.ok(await page.evaluate(() => window.cdaudioPage.sound.late) < 44100 / 10);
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
  assert.deepEqual(
      await page.evaluate(() => navigator.mediaSession.metadata.artwork.map((a) => a.sizes)), ['192x192', '512x512']);
  // The lock screen's slider: within 1/75 s of the place asked for, in the same track.
  for (const seconds of [30.5, 7.25]) {
    await page.evaluate((s) => window.cdaudioPage.actions.seekto({ seekTime: s }), seconds);
    await page.waitForFunction((s) => Math.abs(window.cdaudioPage.nowPlaying.positionMs - s * 1000) < 500, {}, seconds);
    const now = await page.evaluate(() => window.cdaudioPage.nowPlaying);
    const made = await page.evaluate(() => window.cdaudioPage.seekClockMs);
    assert.equal(now.track, 2);
    // Where the play landed: at the place told, or before it by as long as the drive has
    // played since the seek was made; within a frame of the place asked for.
    const frame = 1000 / 75;
    assert.ok(now.positionMs >= seconds * 1000 - frame - 1, `told ${now.positionMs} ms for ${seconds} s`);
    assert.ok(
        now.positionMs - (now.clockMs - made) <= seconds * 1000 + frame + 1,
        `told ${now.positionMs} ms, ${now.clockMs - made} ms after the seek, for ${seconds} s`);
  }
  await page.evaluate(() => window.cdaudioPage.actions.stop());
  await page.waitForFunction(() => navigator.mediaSession.playbackState === 'none');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A phone locked, a tab in the background: the play goes on, heard and counted.
test('play goes on with the page hidden', LIMIT, async () => {
  const page = await openTappedPage();
  await page.keyboard.press('p');
  await page.waitForFunction(() => window.cdaudioPage.nowPlaying?.status === 'playing');
  const look = () => page.evaluate(() => ({
                                     picture: document.getElementById('picture').toDataURL(),
                                     heard: window.cdaudioPage.sound.heard,
                                     state: window.cdaudioPage.sound.state,
                                     status: window.cdaudioPage.nowPlaying.status
                                   }));
  const first = await look();
  const other = await browser.newPage();
  await other.bringToFront();
  assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
  await pause(10000);
  const hidden = await look();
  // What reached the speakers while hidden: sound within the last second of the context's
  // clock, ten seconds on.
  const heard = await page.evaluate(() => ({ last: window.cdTap.lastHeard, now: window.cdTap.now() }));
  await page.bringToFront();
  await other.close();
  // The worklet's count of what it played reaches a hidden page's script late (its tasks
  // are held back): read once the page is shown again and its messages are in.
  await pause(500);
  const shown = await look();
  assert.equal(hidden.state, 'running');
  assert.ok(
      heard.last !== null && heard.now - heard.last < 1, `sound last came out at ${heard.last} s, now ${heard.now} s`);
  assert.equal(hidden.status, 'playing');
  assert.notEqual(hidden.picture, first.picture); // the readout moved on
  assert.ok(shown.heard - first.heard > 44100 * 9, `${shown.heard - first.heard} samples heard in 10 s hidden`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a page at rest wakes a third as often as one that plays', LIMIT, async () => {
  const page = await openPage();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  await page.waitForFunction(() => window.cdaudioPage.waited === 100);
  await page.keyboard.press('p');
  await page.waitForFunction(() => window.cdaudioPage.nowPlaying?.status === 'playing');
  for (let i = 0; i < 10; ++i) {
    assert.ok(await page.evaluate(() => window.cdaudioPage.waited !== 100), 'a playing page rested');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await page.keyboard.press('s');
  await page.waitForFunction(() => window.cdaudioPage.waited === 100);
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
  // The discs module too: files chosen offline become a disc.
  const album = makeAlbum('offline');
  const chooser = await page.$('#choose');
  await chooser.uploadFile(...fs.readdirSync(album).map((f) => path.join(album, f)));
  assert.equal(await pageToc(page), nativeToc(album));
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

// What a visitor loads before the first picture and the first play, gzipped as a static
// host sends it: every script and wasm file the page asks for until it is ready and its
// sound engine made (the service worker, installed after, aside).
test('the program and the page\'s scripts load within 80 KB gzipped', LIMIT, async (t) => {
  const page = await browser.newPage();
  const asked = new Set();
  page.on('request', (r) => asked.add(new URL(r.url()).pathname.slice(1)));
  await page.goto(site.url);
  await page.waitForFunction(() => window.cdaudioPage.ready && window.cdaudioPage.sound?.state === 'suspended');
  await pause(500);
  await page.close();
  // (The sound engine's worklet is fetched by the worklet's own scope, which the page's
  // requests do not show.)
  // (controls.js, the panel's keys as controls and the words for a screen reader, and
  // lookup.js, the choice to look discs up, are loaded once the first picture is out, and
  // counted apart.)
  const loaded = [...asked, 'sound-worklet.js'].filter(
      (f) => /\.(js|wasm)$/.test(f) && f !== 'service-worker.js' && f !== 'controls.js' && f !== 'lookup.js');
  assert.ok(asked.has('controls.js'), [...asked].join(' '));
  for (const f of ['cdaudio.wasm', 'cdaudio.js', 'boot.js', 'page.js', 'clock.js'])
    assert.ok(loaded.includes(f), `${f} not among ${loaded.join(' ')}`);
  assert.ok(!loaded.includes('cdaudio-discs.js') && !loaded.includes('files.js'), loaded.join(' '));
  const total = loaded.map((f) => zlib.gzipSync(fs.readFileSync(path.join(siteDir, f)), { level: 9 }).length)
                    .reduce((a, b) => a + b, 0);
  t.diagnostic(`${loaded.length} files, ${(total / 1024).toFixed(1)} KB gzipped`);
  assert.ok(total <= 80 * 1024, `${total} bytes gzipped`);
});

// A small album as people's files are: FLAC, an MP3 at 48 kHz, a mono WAV, a picture, in
// an order only natural sorting gets right (2 before 10).
function makeAlbum(name) {
  const dir = fs.mkdtempSync(path.join(workDir, `${name}-`));
  const make = (file, args) =>
      execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 'lavfi', ...args, path.join(dir, file)]);
  make('01 First.flac', ['-i', 'sine=frequency=440:duration=3', '-ar', '44100', '-ac', '2']);
  make('2 Second.mp3', ['-i', 'sine=frequency=660:duration=4', '-ar', '48000', '-ac', '2']);
  make('10 Third.wav', ['-i', 'sine=frequency=880:duration=2.5', '-ar', '44100', '-ac', '1']);
  fs.writeFileSync(path.join(dir, 'cover.jpg'), 'not a picture, and not audio');
  return dir;
}

// The native table of contents, but for the disc's IDs above it (libdiscid, which
// computes them, is not built for the page).
const nativeToc = (dir) => execFileSync(nativePlayer, ['--disc', dir, '--toc', '--no-lookup'], {
                             encoding: 'utf8'
                           }).replace(/^Disc ID: .*\nCDDB ID: .*\n/, '');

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

// A folder's files dropped on the page, as a drop carries them (a drop made by a script
// carries no folder entries).
async function dropFiles(page, dir) {
  const list =
      fs.readdirSync(dir).map((f) => ({ name: f, data: fs.readFileSync(path.join(dir, f)).toString('base64') }));
  await page.evaluate((entries) => {
    const transfer = new DataTransfer();
    for (const { name, data } of entries) {
      transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
    }
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, list);
}

// The page's table of contents once a disc given to it is in the drive.
async function pageToc(page) {
  await page.waitForFunction(() => window.cdaudioPage.toc !== null, { timeout: 60000 });
  return page.evaluate(() => window.cdaudioPage.toc);
}

test('a folder dropped on the page goes into the drive, a second one after it', LIMIT, async () => {
  const albums = [makeAlbum('dropped'), makeAlbum('dropped')];
  fs.rmSync(path.join(albums[1], '01 First.flac'));
  const page = await openPage();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  const drop = (dir) => dropFiles(page, dir);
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

test('a tagged album plays in the order and with the titles of its tags, as natively', LIMIT, async () => {
  // Names that sort against the track numbers, in three containers' tags.
  const dir = fs.mkdtempSync(path.join(workDir, 'tagged-'));
  const make = (file, track, title, more = []) => execFileSync('ffmpeg', [
    '-loglevel', 'error',
    '-f',        'lavfi',
    '-i',        'sine=frequency=500:duration=2',
    '-ar',       '44100',
    '-ac',       '2',
    '-metadata', `title=${title}`,
    '-metadata', 'artist=Tunevox Trio',
    '-metadata', 'album=Café Sessions',
    '-metadata', `track=${track}/3`,
    ...more,     path.join(dir, file)
  ]);
  make('a.mp3', 3, 'Encore');
  make('b.flac', 1, 'Opening ‘Theme’');
  make('c.m4a', 2, 'Interlude', ['-c:a', 'aac']);
  const page = await openPage();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  await dropFiles(page, dir);
  assert.equal(await pageToc(page), nativeToc(dir));
  await page.keyboard.press('p');
  await page.waitForFunction(() => document.title === 'CD Tunevox - 1. Opening ‘Theme’ - Tunevox Trio');
  await page.waitForFunction(() => navigator.mediaSession.metadata?.title === 'Opening ‘Theme’');
  assert.equal(await page.evaluate(() => navigator.mediaSession.metadata.album), 'Café Sessions');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Folders dropped on the page, as the browser hands them over (entries of files and
// folders), made in the page from a folder here.
async function dropFolders(page, dirs) {
  const tree = (dir) => fs.readdirSync(dir, {
                            withFileTypes: true
                          }).map((e) => (e.isDirectory() ? { name: e.name, children: tree(path.join(dir, e.name)) } : {
                                   name: e.name,
                                   data: fs.readFileSync(path.join(dir, e.name)).toString('base64')
                                 }));
  const folders = dirs.map((dir) => ({ name: path.basename(dir), children: tree(dir) }));
  await page.evaluate((given) => {
    const entry = (node) =>
        (node.children ? {
          name: node.name,
          isFile: false,
          isDirectory: true,
          createReader() {
            let read = false;
            return {
              readEntries(done) {
                done(read ? [] : node.children.map(entry));
                read = true;
              }
            };
          }
        }
                       : {
                           name: node.name,
                           isFile: true,
                           isDirectory: false,
                           file(done) {
                             done(new File([Uint8Array.from(atob(node.data), (c) => c.charCodeAt(0))], node.name));
                           }
                         });
    window.cdaudioPage.drop([], given.map(entry));
  }, folders);
}

// What the page cannot play is said on the page in the native player's words, and no
// disc takes its place: the drive stays empty, and P plays nothing (never the demo).
test('input the page cannot play is said as natively, and the drive stays empty', LIMIT, async () => {
  const dir = fs.mkdtempSync(path.join(workDir, 'bad-'));
  const at = (name) => path.join(dir, name);
  fs.writeFileSync(at('empty.mp3'), '');
  fs.writeFileSync(at('list.m3u'), 'gone.mp3\n');
  fs.writeFileSync(at('sheet.cue'), 'FILE "gone.wav" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n');
  fs.mkdirSync(at('Pictures'));
  fs.writeFileSync(at('Pictures/cover.jpg'), 'a picture');
  // A sheet of 99 tracks, each with a pregap of 99:59:74, beside its file: laid out, it
  // would end beyond what a disc can address.
  fs.mkdirSync(at('Too long'));
  execFileSync(
      'ffmpeg',
      ['-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=duration=1', '-ar', '44100', '-ac', '2', at('Too long/a.wav')]);
  const tracks = Array.from(
      { length: 99 },
      (_, i) =>
          `TRACK ${String(i + 1).padStart(2, '0')} AUDIO\nPREGAP 99:59:74\nINDEX 01 00:00:${i === 0 ? '00' : '01'}\n`);
  fs.writeFileSync(at('Too long/long.cue'), `FILE "a.wav" WAVE\n${tracks.join('')}`);
  const cases = [
    { given: ['empty.mp3'] },
    { given: ['list.m3u'] },
    { given: ['sheet.cue'] },
    { given: ['Too long/long.cue', 'Too long/a.wav'], nativeArg: 'long.cue', cwd: at('Too long') },
    { given: ['Pictures'], dropped: true },
    { given: ['Too long'], dropped: true },
  ];
  for (const { given, dropped, nativeArg = given[0], cwd = dir } of cases) {
    const run = spawnSync(nativePlayer, ['--toc', nativeArg], { cwd, encoding: 'utf8' });
    assert.equal(run.status, 4, given[0]);
    const words = run.stderr.trim().replace(/^cdaudio: /, '');
    const page = await openPage();
    await page.waitForFunction(() => window.cdaudioPage.ready);
    if (dropped)
      await dropFolders(page, given.map(at));
    else
      await (await page.$('#choose')).uploadFile(...given.map(at));
    assert.equal(await pageToc(page), '', given[0]);
    assert.deepEqual(await page.evaluate(() => window.cdaudioPage.said), [words]);
    assert.equal(await page.$eval('#said', (e) => (e.hidden ? '' : e.textContent)), words);
    await page.keyboard.press('p');
    await pause(1000);
    assert.notEqual(await page.evaluate(() => window.cdaudioPage.nowPlaying?.status), 'playing', given[0]);
    assert.equal(await page.evaluate(() => window.cdaudioPage.sound?.audible ?? 0), 0, given[0]);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test('a shelf of albums dropped is a changer of their discs, as natively', LIMIT, async () => {
  // An album in folders per disc beside its cover; an album whose files' tags say which
  // disc each is on.
  const shelf = fs.mkdtempSync(path.join(workDir, 'shelf-'));
  const make = (file, seconds, meta = []) => {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    execFileSync('ffmpeg', [
      '-loglevel', 'error', '-f', 'lavfi', '-i', `sine=frequency=600:duration=${seconds}`, '-ar', '44100', '-ac', '2',
      ...meta, file
    ]);
  };
  make(path.join(shelf, 'Album 2', 'CD1', '01.flac'), 2);
  make(path.join(shelf, 'Album 2', 'CD2', '01.flac'), 3);
  fs.writeFileSync(path.join(shelf, 'Album 2', 'cover.jpg'), 'a picture');
  const tagged = path.join(shelf, 'album 10');
  make(path.join(tagged, 'a.flac'), 4, ['-metadata', 'disc=1', '-metadata', 'track=1']);
  make(path.join(tagged, 'b.flac'), 5, ['-metadata', 'disc=2', '-metadata', 'track=1']);
  make(path.join(tagged, 'c.flac'), 2, ['-metadata', 'disc=1', '-metadata', 'track=2']);
  // Natively, the same shelf's discs one after another (a disc of one file for the last).
  const lonely = fs.mkdtempSync(path.join(workDir, 'lonely-'));
  fs.copyFileSync(path.join(tagged, 'b.flac'), path.join(lonely, 'b.flac'));
  // (The native listing of an album of several discs ends with a line for each other.)
  const firstOf = (toc) => toc.slice(0, toc.indexOf('\nDisc ') + 1);
  const expected = [
    nativeToc(path.join(shelf, 'Album 2', 'CD1')), nativeToc(path.join(shelf, 'Album 2', 'CD2')),
    firstOf(nativeToc(tagged)), nativeToc(lonely)
  ];
  assert.match(nativeToc(tagged), /\nDisc 2 .*\(disc 2\)\n$/);
  const page = await openPage();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  await dropFolders(page, [shelf]);
  for (const toc of expected) {
    assert.equal(await pageToc(page), toc);
    await page.evaluate(() => {
      window.cdaudioPage.toc = null;
    });
    await page.keyboard.press('e');
    await page.keyboard.press('d');
  }
  assert.equal(await pageToc(page), expected[0]); // round again
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a folder dropped while another disc loads waits its turn', LIMIT, async () => {
  const album = makeAlbum('loading');
  const shelf = fs.mkdtempSync(path.join(workDir, 'waiting-'));
  const other = path.join(shelf, 'Other');
  fs.mkdirSync(other);
  execFileSync('ffmpeg', [
    '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=frequency=700:duration=3', '-ar', '44100', '-ac', '2',
    path.join(other, 'Only.flac')
  ]);
  const page = await openPage();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  // The shelf's folders are looked into while the album's files are read and decoded.
  await Promise.all([dropFiles(page, album), dropFolders(page, [shelf])]);
  const seen = new Set();
  for (let i = 0; i < 3; ++i) {
    seen.add(await pageToc(page));
    await page.evaluate(() => {
      window.cdaudioPage.toc = null;
    });
    await page.keyboard.press('e');
    await page.keyboard.press('d');
  }
  assert.deepEqual([...seen].sort(), [nativeToc(album), nativeToc(other)].sort());
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A rip as tools leave it: the image's FLAC beside a Windows-1252 sheet that still names
// the WAV it was made from, with a pregap, an index 0 and a gap of silence; and a raw
// image of CD sectors with its sheet.
function makeRip() {
  const dir = fs.mkdtempSync(path.join(workDir, 'rip-'));
  execFileSync('ffmpeg', [
    '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=frequency=550:duration=9', '-ar', '44100', '-ac', '2',
    path.join(dir, 'Album.flac')
  ]);
  const sheet = 'REM GENRE Test\r\nPERFORMER "Caf\xe9 \x93Quartet\x94"\r\nTITLE "Songs \x96 Live \x80"\r\n' +
      'FILE "Album.wav" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE "Opening"\r\n    INDEX 01 00:00:00\r\n' +
      '  TRACK 02 AUDIO\r\n    TITLE "Caf\xe9 \x91Noir\x92"\r\n    INDEX 00 00:03:00\r\n    INDEX 01 00:03:37\r\n' +
      '  TRACK 03 AUDIO\r\n    PREGAP 00:01:00\r\n    INDEX 01 00:06:10\r\n';
  fs.writeFileSync(path.join(dir, 'Album.cue'), Buffer.from(sheet, 'latin1'));
  return dir;
}

function makeRawImage() {
  const dir = fs.mkdtempSync(path.join(workDir, 'image-'));
  execFileSync('ffmpeg', [
    '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=6', '-ar', '44100', '-ac', '2', '-f',
    's16le', path.join(dir, 'disc.bin')
  ]);
  fs.writeFileSync(
      path.join(dir, 'disc.cue'),
      'FILE "disc.bin" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n' +
          'TRACK 02 AUDIO\nINDEX 01 00:04:00\n');
  return dir;
}

test('a sheet dropped with its files is the disc it lays out, as natively', LIMIT, async () => {
  const rip = makeRip();
  const page = await openPage();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  await dropFiles(page, rip);
  const toc = await pageToc(page);
  assert.equal(toc, nativeToc(rip));
  assert.match(toc, /Café “Quartet”/); // read as Windows-1252
  await page.keyboard.press('n');
  await page.waitForFunction(() => document.title === 'CD Tunevox - 2. Café ‘Noir’ - Café “Quartet”');
  assert.equal(await page.evaluate(() => navigator.mediaSession.metadata.artist), 'Café “Quartet”');
  // A raw image's sectors play as they are read, ten seconds at a time.
  await page.evaluate(() => {
    window.cdaudioPage.toc = null;
  });
  const image = makeRawImage();
  await dropFiles(page, image);
  assert.equal(await pageToc(page), nativeToc(image));
  await page.keyboard.press('p');
  await page.waitForFunction(() => window.cdaudioPage.sound?.audible > 44100, { timeout: 20000 });
  assert.deepEqual(page.errors, []);
  await page.close();
});

// MusicBrainz as the page meets it: each request answered by `answer` (a response for
// puppeteer, or null to cut the connection), and kept.
async function standInForMusicBrainz(page, answer) {
  const asked = [];
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (!request.url().startsWith('https://musicbrainz.org/')) {
      request.continue();
      return;
    }
    asked.push(request.url());
    const response = answer(request.url());
    if (response === null) {
      request.abort('connectionrefused');
    } else {
      request.respond(
          { contentType: 'application/json', headers: { 'Access-Control-Allow-Origin': '*' }, ...response });
    }
  });
  return asked;
}

test('a disc that names nothing is looked up on MusicBrainz only when let, and kept', LIMIT, async () => {
  const image = makeRawImage();
  const id = execFileSync(nativePlayer, ['--disc', image, '--toc', '--no-lookup'], {
               encoding: 'utf8'
             }).match(/^Disc ID: (.*)$/m)[1];
  const release = {
    releases: [{
      id: 'r1',
      title: 'Ours',
      'artist-credit': [{ name: 'Band', joinphrase: '' }],
      media: [{ format: 'CD', 'track-count': 2, discs: [{ id }], tracks: [{ title: 'One' }, { title: 'Two' }] }]
    }]
  };
  const page = await openPage();
  const asked = await standInForMusicBrainz(page, () => ({ status: 200, body: JSON.stringify(release) }));
  await page.waitForFunction(() => window.cdaudioPage.ready && window.cdaudioPage.lookup !== undefined);
  await dropFiles(page, image);
  await pageToc(page);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.deepEqual(asked, [], 'nothing leaves the machine unless the person lets it');
  assert.equal(await page.evaluate(() => document.title), 'CD Tunevox');
  await page.click('#lookup');
  await page.waitForFunction(() => document.title === 'CD Tunevox - Ours - Band');
  assert.equal(asked.length, 1);
  assert.ok(asked[0].startsWith(`https://musicbrainz.org/ws/2/discid/${id}?toc=1+2+600+150+450&`), asked[0]);
  assert.match(await page.evaluate(() => window.cdaudioPage.toc), /^Album: Ours\nPerformer: Band\n/);
  await page.keyboard.press('p');
  await page.waitForFunction(() => navigator.mediaSession.metadata?.title === 'One');
  assert.deepEqual(page.errors, []);
  await page.close();
  // Another visit, MusicBrainz out of reach: the titles kept in the browser.
  const again = await openPage();
  const askedAgain = await standInForMusicBrainz(again, () => null);
  // (The box is the lookup's, which loads with the controls after the first picture.)
  await again.waitForFunction(() => window.cdaudioPage.ready && window.cdaudioPage.lookup !== undefined);
  assert.equal(await again.evaluate(() => document.getElementById('lookup').checked), true, 'the choice is kept');
  await dropFiles(again, image);
  await again.waitForFunction(() => document.title === 'CD Tunevox - Ours - Band');
  assert.deepEqual(askedAgain, []);
  // Files without tags, a rip's, are named by nothing but their names: asked about too.
  const rip = fs.mkdtempSync(path.join(workDir, 'untagged-'));
  for (const name of ['01.wav', '02.wav']) {
    execFileSync('ffmpeg', [
      '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=3', '-ar', '44100', '-ac', '2', '-fflags',
      '+bitexact', '-map_metadata', '-1', path.join(rip, name)
    ]);
  }
  await dropFiles(again, rip);
  for (let i = 0; i < 100 && askedAgain.length === 0; ++i) await new Promise((resolve) => setTimeout(resolve, 100));
  assert.equal(askedAgain.length, 1, 'a disc of untagged files was not looked up');
  // The browser as the other tests found it: not let, nothing kept.
  await again.click('#lookup');
  assert.equal(await again.evaluate(() => window.localStorage.getItem('cdaudio.lookup')), 'off');
  await again.evaluate((kept) => window.localStorage.removeItem(kept), `cdaudio.musicbrainz.${id}`);
  // (MusicBrainz out of reach is the browser's word in the console, not the page's.)
  assert.deepEqual(again.errors.filter((e) => !e.includes('net::ERR_CONNECTION_REFUSED')), []);
  await again.close();
});

test('a playlist chosen with its files plays what it names, as natively', LIMIT, async () => {
  const album = makeAlbum('listed');
  fs.writeFileSync(
      path.join(album, 'list.m3u8'),
      '#EXTM3U\n#EXTINF:3,Tunevox Trio - The Third\n10 Third.wav\n' +
          'http://radio.example/stream.mp3\nnowhere.flac\n#EXTINF:3,Opening\n01 First.flac\n');
  const page = await openPage();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  const chooser = await page.$('#choose');
  await chooser.uploadFile(...fs.readdirSync(album).map((f) => path.join(album, f)));
  assert.equal(await pageToc(page), nativeToc(path.join(album, 'list.m3u8')));
  await page.keyboard.press('p');
  await page.waitForFunction(() => document.title === 'CD Tunevox - 1. The Third - Tunevox Trio');
  // The entries passed over are said on the page, one line each, as natively.
  const native = spawnSync(nativePlayer, ['--toc', 'list.m3u8'], { cwd: album, encoding: 'utf8' });
  const words = native.stderr.trim().split('\n').map((line) => line.replace(/^cdaudio: /, ''));
  assert.equal(words.filter((line) => line.endsWith('(skipped)')).length, 2, native.stderr);
  assert.deepEqual(await page.evaluate(() => window.cdaudioPage.said), words);
  assert.deepEqual(await page.$eval('#said', (e) => [...e.children].map((line) => line.textContent)), words);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A file whose every CD frame says which it is: the left channel its number, the right a
// number near negative full scale, so a frame read from the wrong place, cut short or
// scaled shows.
function frameCoded(frames) {
  const samples = new Int16Array(frames * 588 * 2);
  for (let k = 0; k < frames; ++k) {
    for (let i = 0; i < 588; ++i) {
      samples[(k * 588 + i) * 2] = k + 1;
      samples[(k * 588 + i) * 2 + 1] = -32768 + 3 * k;
    }
  }
  return samples;
}

// The frames of a stream of samples, silence before them left out (and with `fromWhole`,
// a frame heard from its middle): each frame's code, and whether it was a whole frame of
// one code.
function framesOf(samples, fromWhole = false) {
  let i = 0;
  while (i < samples.length && samples[i] === 0 && samples[i + 1] === 0) i += 2;
  const first = samples[i];
  while (fromWhole && i < samples.length && samples[i] === first) i += 2;
  const frames = [];
  for (; i + 588 * 2 <= samples.length; i += 588 * 2) {
    const code = samples[i];
    let whole = samples[i + 1] === -32768 + 3 * (code - 1);
    for (let j = 0; j < 588 * 2; j += 2) whole &&= samples[i + j] === code && samples[i + j + 1] === samples[i + 1];
    frames.push({ code, whole });
  }
  return frames;
}

test('a frame-coded file chosen lands on the CD timeline as natively', LIMIT, async () => {
  const dir = fs.mkdtempSync(path.join(workDir, 'coded-'));
  const raw = path.join(dir, 'coded.pcm');
  fs.writeFileSync(raw, frameCoded(900));
  const flac = path.join(dir, 'Coded.flac');
  execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 's16le', '-ar', '44100', '-ac', '2', '-i', raw, flac]);
  fs.rmSync(raw);

  const native = framesOf(nativeSamples(flac, dir));

  const expected = Array.from({ length: 150 }, (_, k) => ({ code: k + 1, whole: true }));
  assert.ok(native.length >= 150, `${native.length} frames`);
  assert.deepEqual(native.slice(0, 150), expected);
  assertOnTimeline(await playedFrames([flac], ['p'], true));
  // The same frames as raw big-endian sectors with their sheet: read as they play.
  const swapped = Buffer.from(frameCoded(900).buffer).swap16();
  fs.writeFileSync(path.join(dir, 'coded.bin'), swapped);
  fs.writeFileSync(path.join(dir, 'coded.cue'), 'FILE "coded.bin" MOTOROLA\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n');
  assertOnTimeline(await playedFrames([path.join(dir, 'coded.cue'), path.join(dir, 'coded.bin')], ['p'], true));
  // A jump to a file not decoded yet: its sound waits for it, then runs on its timeline;
  // only the moment it took to decode is not heard.
  const lead = path.join(dir, '1 Lead.flac');
  execFileSync(
      'ffmpeg',
      ['-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=2', '-ar', '44100', '-ac', '2', lead]);
  const jumped = await playedFrames([lead, flac], ['n'], true);
  assert.ok(jumped[0].code < 19, `the first ${jumped[0].code - 1} frames not heard`); // less than was sent ahead
  assert.deepEqual(jumped, jumped.map((_, k) => ({ code: jumped[0].code + k, whole: true })));
});

// What the page plays of the files chosen, the first three seconds from P, or from the
// keys given, on the drive's timeline.
async function playedSamples(chosen, keys = ['p'], query = '', check = () => {}, seconds = 3) {
  const page = await openPage(query);
  await page.waitForFunction(() => window.cdaudioPage.ready);
  const chooser = await page.$('#choose');
  await chooser.uploadFile(...chosen);
  await pageToc(page);
  await page.evaluate(() => {
    window.cdaudioPage.heardSamples = [];
  });
  for (const key of keys) await page.keyboard.press(key);
  await page.waitForFunction(
      (most) => window.cdaudioPage.heardSamples.reduce((n, c) => n + c.samples.length, 0) > most, { timeout: 20000 },
      44100 * 2 * seconds);
  if (query.includes('stretch')) assert.equal(await page.evaluate(() => window.cdaudioPage.stretchedFiles), 1);
  const chunks = await page.evaluate(() => window.cdaudioPage.heardSamples);
  check(chunks);
  const start = chunks[0].first;
  const timeline = [];
  for (const { first, samples } of chunks) {
    for (let i = 0; i < samples.length; ++i) timeline[(first - start) * 2 + i] = samples[i];
  }
  assert.deepEqual(page.errors, []);
  await page.close();
  return Int16Array.from(timeline, (v) => v ?? 0);
}

// Frames played from the start of a disc: each whole and the next, from the first. (The
// sound is sent from the moment it is heard, so a machine busy when P is pressed may let
// the start of the first frame or two pass unheard, as a sound card would: the frames
// after are whole and in their places.)
function assertOnTimeline(frames) {
  assert.ok(frames.length === 150 && frames[0].code <= 3, `heard from frame ${frames[0]?.code - 1}`);
  assert.deepEqual(frames, frames.map((_, k) => ({ code: frames[0].code + k, whole: true })));
}

// Every sample of a frame-coded disc where the drive put it: the page says, for each
// chunk it sends, the frame and the sample within it of the chunk's first sample, and each
// sample after holds the code of the frame it falls in, however late the sound started.
// (Which code a frame has is taken once, from the middle of a frame.)
function assertWhereTheDriveSaid(chunks) {
  let base;
  let checked = 0;
  for (const { samples, frame, inFrame } of chunks) {
    if (frame < 0) continue;
    for (let i = 0; 2 * i < samples.length; ++i) {
      const at = frame + Math.floor((inFrame + i) / 588);
      if (base === undefined) {
        if ((inFrame + i) % 588 !== 294) continue;
        base = samples[2 * i] - at;
      }
      if (samples[2 * i] !== base + at) {
        assert.fail(`frame ${at}, sample ${(inFrame + i) % 588}: code ${samples[2 * i]}, not ${base + at}`);
      }
      ++checked;
    }
  }
  assert.ok(checked > 44100 * 2, `${checked} samples placed by the drive`);
}

// The first 150 frames the page plays of the files chosen (see framesOf), every sample
// checked where the drive put it.
async function playedFrames(chosen, keys = ['p'], fromWhole = false, query = '') {
  return framesOf(await playedSamples(chosen, keys, query, assertWhereTheDriveSaid), fromWhole).slice(0, 150);
}

// The samples of a WAV file the native player recorded.
function wavSamples(file) {
  const bytes = fs.readFileSync(file);
  const data = bytes.indexOf('data') + 8;
  return new Int16Array(bytes.buffer.slice(bytes.byteOffset + data, bytes.byteOffset + bytes.length));
}

// The native player's sound of a disc while its track 1 plays for three seconds.
function nativeSamples(disc, dir) {
  const wav = path.join(dir, 'native.wav');
  fs.writeFileSync(path.join(dir, 'script'), 'key p\nwait 3\nkey s\nkey q\n');
  execFileSync(
      nativePlayer, ['--disc', disc, '--display', 'headless', '--audio', wav, '--script', 'script'], { cwd: dir });
  return wavSamples(wav);
}

test('a long FLAC or WAV image plays a stretch at a time, on the CD timeline', LIMIT, async () => {
  // Two minutes, frame-coded, as one FLAC file with a sheet of two tracks; stretches of
  // 32 KB (the page's own are 4 MB) so that three seconds cross them.
  const dir = fs.mkdtempSync(path.join(workDir, 'image-'));
  fs.writeFileSync(path.join(dir, 'coded.pcm'), frameCoded(9000));
  const flac = path.join(dir, 'Image.flac');
  execFileSync(
      'ffmpeg',
      ['-loglevel', 'error', '-f', 's16le', '-ar', '44100', '-ac', '2', '-i', path.join(dir, 'coded.pcm'), flac]);
  fs.rmSync(path.join(dir, 'coded.pcm'));
  const cue = path.join(dir, 'Image.cue');
  fs.writeFileSync(
      cue, 'FILE "Image.flac" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 01:00:00\n');
  const query = '?stretch=32768';
  assertOnTimeline(await playedFrames([cue, flac], ['p'], true, query));
  // Track 2, a minute in: its stretch found and decoded, then on its timeline.
  const jumped = await playedFrames([cue, flac], ['n'], true, query);
  assert.ok(jumped[0].code > 4500 && jumped[0].code < 4500 + 38, `track 2 heard from frame ${jumped[0].code - 1}`);
  assert.deepEqual(jumped, jumped.map((_, k) => ({ code: jumped[0].code + k, whole: true })));
  // The same image as a WAV file (with a LIST chunk after its sound, as tools add): read
  // as raw sectors from its data chunk.
  const wav = path.join(dir, 'Image.wav');
  execFileSync('ffmpeg', ['-loglevel', 'error', '-i', flac, '-metadata', 'title=Image', wav]);
  const wavCue = path.join(dir, 'Wav.cue');
  fs.writeFileSync(wavCue, fs.readFileSync(cue, 'utf8').replace('Image.flac', 'Image.wav'));
  assertOnTimeline(await playedFrames([wavCue, wav], ['p'], true, query));
  const wavJumped = await playedFrames([wavCue, wav], ['n'], true, query);
  assert.ok(wavJumped[0].code > 4500 && wavJumped[0].code < 4500 + 38, `from frame ${wavJumped[0].code - 1}`);
  assert.deepEqual(wavJumped, wavJumped.map((_, k) => ({ code: wavJumped[0].code + k, whole: true })));
});

// A long MP3 file: its length found from its frames' headers, its sound decoded a stretch
// at a time by the browser's MP3 decoder, each sample where FFmpeg puts it (the native
// player's decoding) and within one step of it. (The page's own threshold is 64 MB; a
// test's stretches make it 1 MB.)
test('a long MP3 file plays a stretch at a time, each sample as FFmpeg decodes it', LIMIT, async () => {
  const dir = fs.mkdtempSync(path.join(workDir, 'long-mp3-'));
  const mp3 = path.join(dir, 'Long.mp3');
  execFileSync('ffmpeg', [
    '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=70', '-f', 'lavfi', '-i',
    'anoisesrc=d=70:a=0.1', '-filter_complex', 'amix=inputs=2', '-ar', '44100', '-ac', '2', '-b:a', '128k', mp3
  ]);
  assert.ok(fs.statSync(mp3).size > 1 << 20);
  const reference = new Int16Array(
      execFileSync('ffmpeg', ['-loglevel', 'error', '-i', mp3, '-f', 's16le', '-'], { maxBuffer: 1 << 26 }).buffer);
  const query = '?stretch=65536';
  const page = await openPage(query);
  await page.waitForFunction(() => window.cdaudioPage.ready);
  await (await page.$('#choose')).uploadFile(mp3);
  assert.equal(await pageToc(page), nativeToc(mp3));
  await page.close();
  // From the start, and from 48 s on for seven seconds, across the start of the second
  // stretch (53.5 s: decoded from a few frames before it, whose sound is let go).
  for (const [keys, seconds] of [[['p'], 3], [['p', 'f', 'f', 'f'], 7]]) {
    let compared = 0;
    await playedSamples([mp3], keys, query, (chunks) => {
      for (const { samples, frame, inFrame } of chunks) {
        if (frame < 0) continue;
        const at = ((frame - 150) * 588 + inFrame) * 2;
        for (let i = 0; i < samples.length; ++i) {
          assert.ok(
              Math.abs(samples[i] - reference[at + i]) <= 1,
              `sample ${(at + i) >> 1}: ${samples[i]} ` +
                  `against ${reference[at + i]}`);
        }
        compared += samples.length / 2;
      }
    }, seconds);
    assert.ok(compared > 44100 * (seconds - 1), `${compared} samples compared`);
  }
});

// A copy damaged a second in: what follows the damage plays where the native player
// plays it, each sample, and the length is the native one within a CD frame (the
// browser's whole decode made it two frames shorter than natively).
test('a damaged MP3 lists and plays on the CD timeline as natively', LIMIT, async () => {
  const dir = fs.mkdtempSync(path.join(workDir, 'damaged-'));
  const mp3 = path.join(dir, 'Damaged.mp3');
  execFileSync('ffmpeg', [
    '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=frequency=500:duration=30', '-ar', '44100', '-ac', '2', '-b:a',
    '128k', mp3
  ]);
  const bytes = fs.readFileSync(mp3);
  bytes.fill(0x55, 16000, 20000); // a quarter of a second, a second in
  fs.writeFileSync(mp3, bytes);
  const page = await openPage();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  await (await page.$('#choose')).uploadFile(mp3);
  const tocs = [await pageToc(page), nativeToc(dir)];
  await page.close();
  // Past the damage, each sample where the native player puts it.
  const native = nativeSamples(mp3, dir);
  const played = await playedSamples([mp3]);
  let differ = 0;
  for (let i = 44100 * 2 * 2; i < 44100 * 2 * 2.9; ++i) differ = Math.max(differ, Math.abs(native[i] - played[i]));
  assert.ok(differ <= 1, `played ${differ} steps from the native samples 2 s in`);
  // Its length: the frames there are, the damaged stretch's time lost, as natively; the
  // native decoder gives one more frame's samples, a CD frame more at the end.
  const frames = (toc) => {
    const [m, sec, f] = /Length: (\d+):(\d+):(\d+)/.exec(toc).slice(1).map(Number);
    return (m * 60 + sec) * 75 + f;
  };
  assert.ok(frames(tocs[1]) - frames(tocs[0]) <= 1 && frames(tocs[1]) >= frames(tocs[0]), tocs.join('\n'));
});

test('a file of six channels plays mixed to stereo as natively', LIMIT, async () => {
  // Each channel a level of its own: the fronts, the centre, a loud LFE, the surrounds.
  const dir = fs.mkdtempSync(path.join(workDir, 'surround-'));
  const levels = [1000, 2000, 3000, 20000, 4000, 5000];
  const raw = new Int16Array(44100 * 4 * 6).map((_, i) => levels[i % 6]);
  fs.writeFileSync(path.join(dir, 'six.pcm'), raw);
  const flac = path.join(dir, 'Six.flac');
  execFileSync('ffmpeg', [
    '-loglevel', 'error', '-f', 's16le', '-ar', '44100', '-ac', '6', '-channel_layout', '5.1', '-i',
    path.join(dir, 'six.pcm'), flac
  ]);
  const level = (samples) => {
    let i = 0;
    while (samples[i] === 0) i += 2;
    return [samples[i + 44100], samples[i + 44101]]; // a moment in
  };
  const native = level(nativeSamples(flac, dir));
  const played = level(await playedSamples([flac]));
  // The LFE left out, the rest at their weights: far from a mix of the first two alone.
  assert.ok(Math.abs(native[0] - 2464) <= 2 && Math.abs(native[1] - 3172) <= 2, `native ${native}`);
  assert.ok(
      Math.abs(played[0] - native[0]) <= 1 && Math.abs(played[1] - native[1]) <= 1, `${played} against ${native}`);
});

// A sheet whose tracks carry ReplayGain remarks, and a tagged FLAC: each track heard at
// its gain, as natively.
test('music tagged with its gain is heard at it, as natively', LIMIT, async () => {
  const dir = fs.mkdtempSync(path.join(workDir, 'gain-'));
  fs.writeFileSync(path.join(dir, 'level.pcm'), new Int16Array(44100 * 4 * 2).fill(8001));
  const pcm = ['-loglevel', 'error', '-f', 's16le', '-ar', '44100', '-ac', '2', '-i', path.join(dir, 'level.pcm')];
  const wav = path.join(dir, 'Image.wav');
  execFileSync('ffmpeg', [...pcm, wav]);
  const cue = path.join(dir, 'Image.cue');
  fs.writeFileSync(
      cue,
      'FILE "Image.wav" WAVE\nTRACK 01 AUDIO\nREM REPLAYGAIN_TRACK_GAIN -6.02 dB\nINDEX 01 00:00:00\n' +
          'TRACK 02 AUDIO\nREM REPLAYGAIN_TRACK_GAIN +3.00 dB\nINDEX 01 00:02:00\n');
  const flac = path.join(dir, 'Tagged.flac');
  execFileSync('ffmpeg', [...pcm, '-metadata', 'REPLAYGAIN_ALBUM_GAIN=-12.00 dB', flac]);
  const at = (samples, second) => {
    let i = 0;
    while (samples[i] === 0) i += 2;
    return samples[i + Math.round(second * 44100) * 2];
  };
  const nativeSheet = nativeSamples(cue, dir);
  const playedSheet = await playedSamples([cue, wav]);
  const nativeFlac = nativeSamples(flac, dir);
  const playedFlac = await playedSamples([flac]);
  const heard = [at(nativeSheet, 1), at(nativeSheet, 2.5), at(nativeFlac, 1)];
  // 8001 at -6.02 dB, +3 dB and -12 dB.
  assert.deepEqual(heard, [4001, 11302, 2010]);
  const played = [at(playedSheet, 1), at(playedSheet, 2.5), at(playedFlac, 1)];
  assert.ok(played.every((v, i) => Math.abs(v - heard[i]) <= 1), `${played} against ${heard}`);
});

// ---- the page in every hand: a phone's touch screen, a screen reader's words ----

// A phone in portrait (touch, three device pixels to a CSS pixel).
async function openPhone() {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.setDefaultTimeout(15000);
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await page.goto(site.url);
  page.errors = errors;
  await page.waitForFunction(() => window.cdaudioPage.ready && document.querySelectorAll('.key').length > 0);
  return page;
}

test(
    'on a phone, a tap on each of the panel\'s keys types it; ESC\'s prompt takes the phone\'s keyboard', LIMIT,
    async () => {
      const page = await openPhone();
      const nowLine = () => page.$eval('#now', (e) => e.textContent);
      // The picture fills the phone's width, the bar below it.
      const box = await page.$eval('#screen', (e) => e.getBoundingClientRect().toJSON());
      assert.equal(Math.round(box.width), 390);
      assert.ok((await page.$eval('#bar', (e) => e.getBoundingClientRect().top)) >= box.bottom - 1);
      const keyOf = { ESC: 'Escape', SPACE: ' ' };
      const labels = await page.$$eval('.key', (all) => all.map((b) => b.textContent));
      assert.equal(labels.length, 15);
      // Every key but those that leave the panel, each tapped where its words are.
      await page.evaluate(() => {
        window.cdaudioPage.typed = [];
      });
      const stay = labels.filter((l) => !/^(Q|ESC|SPACE) /.test(l));
      for (const label of stay) {
        const [button] = await page.$$(`xpath/.//button[@class="key" and text()="${label}"]`);
        await button.tap();
      }
      const first = (label) => label.split(' ')[0];
      assert.deepEqual(
          await page.evaluate(() => window.cdaudioPage.typed),
          stay.map((l) => keyOf[first(l)] ?? first(l).toLowerCase()));
      // What the status line says, in words: P, S, E.
      for (const [key, words] of [['p', /^Playing, track 1$/], ['s', /^Stopped$/], ['e', /^Insert Disc$/]]) {
        await (await page.$(`.key[data-key="${key}"]`)).tap();
        await page.waitForFunction(
            (w) => new RegExp(w).test(document.getElementById('now').textContent), {}, words.source);
      }
      assert.match(await nowLine(), /^Insert Disc$/);
      await (await page.$('.key[data-key="d"]')).tap();
      // ESC: the prompt, in text mode; the field under the picture takes what is typed.
      await (await page.$('.key[data-key="Escape"]')).tap();
      await page.waitForFunction(() => !document.getElementById('typing').hidden);
      assert.equal(await page.$$eval('.key', (all) => all.filter((b) => b.offsetParent !== null).length), 0);
      await (await page.$('#shown')).tap();
      assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
      await page.type('#typing', 'exit');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelectorAll('.key')[0].offsetParent !== null);
      assert.ok(await page.$eval('#typing', (e) => e.hidden));
      await (await page.$('.key[data-key="q"]')).tap();
      await page.waitForFunction(() => window.cdaudioPage.ended !== null);
      assert.deepEqual(page.errors, []);
      await page.close();
    });

test('the picture at any size: whole device pixels where they fit, sharp where they do not', LIMIT, async () => {
  const page = await openPage();
  await page.waitForFunction(() => window.cdaudioPage.ready);
  for (const [width, height, ratio] of [
           [390, 844, 3], [768, 1024, 2], [1280, 800, 1], [1920, 1080, 1], [640, 560, 1]]) {
    await page.setViewport({ width, height, deviceScaleFactor: ratio });
    await pause(300);
    const seen = await page.evaluate(() => {
      const picture = document.getElementById('picture');
      const shown = document.getElementById('shown');
      const box = document.getElementById('screen').getBoundingClientRect();
      const k = shown.width / picture.width;
      const a = picture.getContext('2d').getImageData(0, 0, picture.width, picture.height).data;
      const b = shown.getContext('2d').getImageData(0, 0, shown.width, shown.height).data;
      let differ = 0;
      for (let y = 0; y < shown.height; y += 7) {
        for (let x = 0; x < shown.width; x += 5) {
          const i = (y * shown.width + x) * 4;
          const j = (Math.floor(y / k) * picture.width + Math.floor(x / k)) * 4;
          if (a[j] !== b[i] || a[j + 1] !== b[i + 1] || a[j + 2] !== b[i + 2]) ++differ;
        }
      }
      return {
        k,
        differ,
        width: box.width,
        height: box.height,
        room: window.innerHeight - document.getElementById('bar').offsetHeight
      };
    });
    const label = `${width} x ${height} at ${ratio}`;
    // Each pixel a square of whole device pixels, at least as many as the room shows.
    assert.ok(Number.isInteger(seen.k) && seen.k * 640 >= seen.width * ratio - 1, `${label}: ${JSON.stringify(seen)}`);
    assert.equal(seen.differ, 0, label);
    // The room filled at 4:3: its width or its height.
    assert.ok(Math.abs(seen.height * 4 - seen.width * 3) < 4, label);
    assert.ok(seen.width >= width - 1 || seen.height >= seen.room - 2, `${label}: ${JSON.stringify(seen)}`);
  }
  await page.close();
});

test(
    'the page is named for those who cannot see it, axe-core finds nothing, and F5 is the browser\'s', LIMIT,
    async () => {
      const page = await browser.newPage();
      await page.setBypassCSP(true); // axe-core is the test's own script
      await page.setViewport({ width: 1280, height: 800 });
      await page.goto(site.url);
      await page.waitForFunction(() => window.cdaudioPage.ready && document.querySelectorAll('.key').length > 0);
      await page.addScriptTag({ path: path.join(sourceDir, 'tests/web/node_modules/axe-core/axe.min.js') });
      const found = await page.evaluate(async () => (await window.axe.run(document)).violations.map((v) => v.id));
      assert.deepEqual(found, []);
      const tree = await page.accessibility.snapshot();
      const names = JSON.stringify(tree);
      for (const name of ['The player\'s control panel', 'P : Play', 'SPACE : ScreenSaver', 'Choose music…', 'Stopped'])
        assert.ok(names.includes(name), `${name} in ${names}`);
      // Every control reached by Tab, the focus shown.
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.textContent), 'P : Play');
      assert.notEqual(await page.evaluate(() => window.getComputedStyle(document.activeElement).outlineStyle), 'none');
      // Enter on a focused control types its key, once.
      await page.evaluate(() => {
        window.cdaudioPage.typed = [];
      });
      await page.keyboard.press('Enter');
      assert.deepEqual(await page.evaluate(() => window.cdaudioPage.typed), ['p']);
      const prevented = await page.evaluate(() => ['F5', 'F11', 'F12', 'p'].map((key) => {
        const event = new KeyboardEvent('keydown', { key, cancelable: true, bubbles: true });
        document.body.dispatchEvent(event);
        return event.defaultPrevented;
      }));
      assert.deepEqual(prevented, [false, false, false, true]);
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
