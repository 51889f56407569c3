// The page's figures, side by side in the same headless Chromium, as ratios:
//   node scripts/page-figures.mjs SITE_DIR [SECONDS] [MP3 WEBAMP_DIR] [ALBUM_DIR]
// - the first frame after navigation on a cold browser (a browser started for it);
// - the processor share of the page stopped, at load and after P then S, against a blank
//   page with a 30 ms timer;
// - the processor share of the page playing the demo disc against a page whose
//   AudioWorklet plays a tone (medians of three, interleaved), and, given an MP3 and a folder
//   where npm installed webamp, of Webamp playing that MP3;
// - the wasm and the scripts, gzipped;
// - given a folder of audio files, the most memory any of Chromium's processes held while
//   the page loaded it as a disc and stepped through its tracks.
// The share is the CPU time of all of Chromium's processes over the stretch, per second.
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../tests/web/package.json'));
const puppeteer = require('puppeteer-core');
const { serve } = await import(path.join(here, '../tests/web/serve.mjs'));

const [siteArg, secondsArg, mp3, webampDir, albumDir] = process.argv.slice(2);
const siteDir = path.resolve(siteArg || 'build-web/site');
const seconds = Number(secondsArg || 10);
const ARGS = [
  '--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--autoplay-policy=no-user-gesture-required', '--mute-audio'
];
if (process.getuid && process.getuid() === 0) ARGS.push('--no-sandbox');
const TICK = 100; // clock ticks per second of /proc's times

// CPU seconds used so far by a process and all it started.
function cpuOf(pid) {
  let total = 0;
  const walk = (p) => {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += (Number(fields[11]) + Number(fields[12])) / TICK;
      const children = fs.readFileSync(`/proc/${p}/task/${p}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
      for (const c of children) walk(c);
    } catch {
      // a process that ended meanwhile
    }
  };
  walk(pid);
  return total;
}

async function withBrowser(f) {
  const profile = fs.mkdtempSync('/tmp/cdaudio-figures-');
  const browser =
      await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ARGS, userDataDir: profile });
  try {
    return await f(browser);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// The share of a core Chromium uses while `url` is open and `start` has run.
async function shareOf(url, start = async () => {}) {
  return withBrowser(async (browser) => {
    const page = await browser.newPage();
    await page.goto(url);
    await start(page);
    await new Promise((resolve) => setTimeout(resolve, 2000)); // settle
    const pid = browser.process().pid;
    const before = cpuOf(pid);
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    return (cpuOf(pid) - before) / seconds;
  });
}

const site = await serve(siteDir);
const blankDir = fs.mkdtempSync('/tmp/cdaudio-blank-');
fs.writeFileSync(path.join(blankDir, 'index.html'), '<!doctype html><title>blank</title><script src="t.js"></script>');
fs.writeFileSync(path.join(blankDir, 't.js'), 'setInterval(() => {}, 30);');
const blank = await serve(blankDir);
const figures = {};

// The first frame, five cold browsers; the median.
const firsts = [];
for (let i = 0; i < 5; ++i) {
  firsts.push(await withBrowser(async (browser) => {
    const page = await browser.newPage();
    await page.goto(site.url);
    await page.waitForFunction(() => performance.getEntriesByName('first-frame').length > 0);
    return page.evaluate(() => performance.getEntriesByName('first-frame')[0].startTime);
  }));
}
firsts.sort((a, b) => a - b);
figures.firstFrameMs = Math.round(firsts[2]);

figures.blankShare = await shareOf(blank.url);
figures.stoppedShare = await shareOf(site.url);
// Stopped after playing: P, then S, the audio engine left to come to rest.
figures.stoppedAfterPlayShare = await shareOf(site.url, async (page) => {
  await page.waitForFunction(() => window.cdaudioPage.ready);
  await page.keyboard.press('p');
  await page.waitForFunction(() => window.cdaudioPage.nowPlaying?.status === 'playing');
  await page.keyboard.press('s');
  await page.waitForFunction(() => window.cdaudioPage.sound?.state === 'suspended', { timeout: 10000 });
});
// Playing, against the floor of sound on a page: an AudioWorklet that plays a tone. Three
// runs of each, interleaved; the medians.
const toneDir = fs.mkdtempSync('/tmp/cdaudio-tone-');
fs.writeFileSync(path.join(toneDir, 'index.html'), '<!doctype html><title>tone</title><script src="t.js"></script>');
fs.writeFileSync(path.join(toneDir, 'tone.js'), `registerProcessor('tone', class extends AudioWorkletProcessor {
  constructor() { super(); this.phase = 0; }
  process(inputs, outputs) {
    for (const channel of outputs[0]) {
      for (let i = 0; i < channel.length; ++i) channel[i] = 0.1 * Math.sin(this.phase + i * 0.0627);
    }
    this.phase += outputs[0][0].length * 0.0627;
    return true;
  }
});`);
fs.writeFileSync(path.join(toneDir, 't.js'), `(async () => {
  const audio = new AudioContext({ sampleRate: 44100 });
  await audio.audioWorklet.addModule('tone.js');
  new AudioWorkletNode(audio, 'tone', { outputChannelCount: [2] }).connect(audio.destination);
  await audio.resume();
  window.playing = audio.state === 'running';
})();`);
const tone = await serve(toneDir);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const playing = [];
const tones = [];
for (let i = 0; i < 3; ++i) {
  tones.push(await shareOf(tone.url, (page) => page.waitForFunction(() => window.playing === true)));
  playing.push(await shareOf(site.url, async (page) => {
    await page.waitForFunction(() => window.cdaudioPage.ready);
    await page.keyboard.press('p');
    await page.waitForFunction(() => window.cdaudioPage.nowPlaying?.status === 'playing');
  }));
}
figures.playingShare = median(playing);
figures.toneShare = median(tones);
tone.close();
if (mp3 && webampDir) {
  const webampSite = fs.mkdtempSync('/tmp/cdaudio-webamp-');
  fs.copyFileSync(
      path.join(webampDir, 'node_modules/webamp/built/webamp.bundle.min.js'), path.join(webampSite, 'webamp.js'));
  fs.copyFileSync(mp3, path.join(webampSite, 'song.mp3'));
  fs.writeFileSync(
      path.join(webampSite, 'index.html'),
      '<!doctype html><title>webamp</title><div id="app"></div><script src="webamp.js"></script><script src="go.js"></script>');
  fs.writeFileSync(path.join(webampSite, 'go.js'), `
    const webamp = new Webamp({ initialTracks: [{ metaData: { artist: 'a', title: 't' }, url: 'song.mp3' }] });
    webamp.renderWhenReady(document.getElementById('app')).then(() => { webamp.play(); window.playing = true; });`);
  const server = await serve(webampSite);
  figures.webampShare = await shareOf(server.url, (page) => page.waitForFunction(() => window.playing === true));
  server.close();
}
// The peak resident memory (VmHWM) of each of Chromium's processes, the largest.
function peakOf(pid) {
  let most = 0;
  const walk = (p) => {
    try {
      const status = fs.readFileSync(`/proc/${p}/status`, 'utf8');
      most = Math.max(most, Number(/VmHWM:\s+(\d+)/.exec(status)[1]) * 1024);
      for (const c of fs.readFileSync(`/proc/${p}/task/${p}/children`, 'utf8').trim().split(/\s+/).filter(Boolean))
        walk(c);
    } catch {
      // a process that ended meanwhile
    }
  };
  walk(pid);
  return most;
}
if (albumDir) {
  figures.album = await withBrowser(async (browser) => {
    const page = await browser.newPage();
    await page.goto(site.url);
    await page.waitForFunction(() => window.cdaudioPage.ready);
    const before = peakOf(browser.process().pid);
    const chooser = await page.$('#choose');
    await chooser.uploadFile(...fs.readdirSync(albumDir).sort().map((f) => path.join(albumDir, f)));
    await page.waitForFunction(() => window.cdaudioPage.toc !== null, { timeout: 600000 });
    const toc = await page.evaluate(() => window.cdaudioPage.toc);
    await page.keyboard.press('p');
    for (let i = 0; i < 4; ++i) {
      await new Promise((resolve) => setTimeout(resolve, 3000));
      await page.keyboard.press('n');
    }
    await new Promise((resolve) => setTimeout(resolve, 3000));
    return { before, peak: peakOf(browser.process().pid), length: /Length: (\S+)/.exec(toc)[1] };
  });
}
// The album's files chosen: the time until the table of contents shows, against the
// time the browser takes to decode the same files one after another, in the same page.
if (albumDir) {
  figures.ready = await withBrowser(async (browser) => {
    const page = await browser.newPage();
    await page.goto(site.url);
    await page.waitForFunction(() => window.cdaudioPage.ready);
    const chooser = await page.$('#choose');
    const chosen = fs.readdirSync(albumDir).sort().map((f) => path.join(albumDir, f));
    const started = Date.now();
    await chooser.uploadFile(...chosen);
    await page.waitForFunction(() => window.cdaudioPage.toc !== null, { timeout: 600000, polling: 10 });
    const readyMs = Date.now() - started;
    // The same files again, through an input of the test's own, for the decoding alone.
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.type = 'file';
      input.multiple = true;
      input.id = 'figures-files';
      document.body.append(input);
    });
    await (await page.$('#figures-files')).uploadFile(...chosen);
    const decodeMs = await page.evaluate(async () => {
      const files = [...document.getElementById('figures-files').files];
      const began = performance.now();
      for (const file of files) {
        await new OfflineAudioContext(2, 1, 44100).decodeAudioData(await file.arrayBuffer()).catch(() => null);
      }
      return performance.now() - began;
    });
    return { readyMs, decodeMs };
  });
}
const gz = (f) => zlib.gzipSync(fs.readFileSync(path.join(siteDir, f)), { level: 9 }).length;
// Every script the page loads first: all but the discs module, the service worker and the
// modules the page loads when it is first given files.
const later = ['cdaudio-discs.js', 'service-worker.js', 'controls.js', 'discs.js', 'files.js', 'pcm.js', 'mp3.js'];
const firstScripts = fs.readdirSync(siteDir).filter((f) => f.endsWith('.js') && !later.includes(f));
figures.gzippedBytes = ['cdaudio.wasm', ...firstScripts].reduce((n, f) => n + gz(f), 0);
site.close();
blank.close();

const r = (x) => Math.round(x * 1000) / 1000;
if (figures.ready) {
  const { readyMs, decodeMs } = figures.ready;
  console.log(
      `album chosen: table of contents after ${readyMs} ms; decoding alone ${Math.round(decodeMs)} ms: ` +
      `${r(readyMs / decodeMs)} x`);
}
console.log(`first frame after navigation, cold browser (median of 5): ${figures.firstFrameMs} ms`);
console.log(`blank page with a 30 ms timer: ${r(figures.blankShare)} of a core`);
console.log(
    `page stopped: ${r(figures.stoppedShare)} of a core, ${r(figures.stoppedShare / figures.blankShare)} x blank`);
console.log(
    `page stopped after P then S: ${r(figures.stoppedAfterPlayShare)} of a core, ` +
    `${r(figures.stoppedAfterPlayShare / figures.blankShare)} x blank`);
console.log(
    `page playing: ${r(figures.playingShare)} of a core (median of 3); an AudioWorklet tone: ` +
    `${r(figures.toneShare)}; page / tone = ${r(figures.playingShare / figures.toneShare)}`);
if (figures.webampShare !== undefined) {
  console.log(
      `Webamp playing the MP3: ${r(figures.webampShare)} of a core; page / Webamp = ` +
      `${r(figures.playingShare / figures.webampShare)}`);
}
if (figures.album) {
  const mb = (n) => (n / 1048576).toFixed(0);
  console.log(
      `a disc of ${figures.album.length} from ${albumDir}: the largest process peaked at ` +
      `${mb(figures.album.peak)} MB (${mb(figures.album.before)} MB before it was chosen)`);
}
console.log(`wasm and scripts gzipped: ${(figures.gzippedBytes / 1024).toFixed(1)} KB`);
