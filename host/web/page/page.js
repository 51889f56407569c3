// The page's side of the player: the canvas, the keys, the clock and the sound, the
// Media Session, and the hooks a test drives (a script in the address, shots taken from
// the canvas). The program itself runs in cdaudio.wasm.
'use strict';

(() => {
  const SAMPLE_RATE = 44100;
  const params = new URLSearchParams(location.search);
  const script = params.get('script');
  const screen = document.getElementById('screen');
  const canvas = document.getElementById('picture');
  const cursor = document.getElementById('cursor');
  const context2d = canvas.getContext('2d', { alpha: false });

  // What a test reads back.
  const page = { shots: {}, texts: {}, ended: null, nowPlaying: null, ready: false, toc: null, said: [] };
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

  // ---- the picture: at 4:3, by whole device pixels where it fits ----
  function layOut() {
    const ratio = window.devicePixelRatio || 1;
    const baseWidth = canvas.width;
    const baseHeight = (canvas.width * 3) / 4;
    const roomWidth = window.innerWidth * ratio;
    const roomHeight = window.innerHeight * ratio;
    let scale = Math.min(Math.floor(roomWidth / baseWidth), Math.floor(roomHeight / baseHeight));
    let width = baseWidth * scale;
    let height = baseHeight * scale;
    if (scale < 1) {
      width = Math.min(roomWidth, (roomHeight * 4) / 3);
      height = (width * 3) / 4;
    }
    screen.style.width = `${width / ratio}px`;
    screen.style.height = `${height / ratio}px`;
  }
  window.addEventListener('resize', layOut);
  layOut();

  let shownFirst = false;
  function showRows(image, width, height, top) {
    if (!shownFirst) {
      shownFirst = true;
      performance.mark('first-frame'); // for the page's figures
    }
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      layOut();
    }
    context2d.putImageData(image, 0, top);
  }

  function showCursor(row, column, shown) {
    cursor.hidden = !shown;
    cursor.style.left = `${(column * 100) / 80}%`;
    cursor.style.top = `${((row * 16 + 14) * 100) / 400}%`;
  }

  // ---- keys: the page's keyboard events, in order, for the program's polls ----
  const keys = [];
  let wake = null;
  // The keys the program knows without a character (keys.cpp): the page keeps them from
  // the browser. Keys with Ctrl, Alt or Meta stay the browser's.
  const NAMED = new Set(['Enter', 'Escape', 'Backspace', 'Tab', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8',
    'F9', 'F10', 'F11', 'F12', 'Home', 'End', 'PageUp', 'PageDown', 'ArrowUp', 'ArrowDown', 'ArrowLeft',
    'ArrowRight', 'Insert', 'Delete']);

  function type(key) {
    keys.push(key);
    if (wake) wake();
  }

  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.key.length !== 1 && !NAMED.has(event.key)) return;
    event.preventDefault();
    wantSound();
    type(event.key);
  });
  document.addEventListener('pointerdown', () => wantSound());

  function takeKey() {
    return keys.length > 0 ? keys.shift() : null;
  }

  // Up to `ms`, or (ms < 0) until the browser's next picture, 100 ms at most where a
  // hidden page draws none; a key ends the wait at once.
  function wait(ms) {
    page.waited = ms; // the program's last wait, for a test
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        wake = null;
        resolve();
      }, ms < 0 ? 100 : ms);
      if (ms < 0) requestAnimationFrame(() => wake && wake());
      wake = () => {
        clearTimeout(timer);
        wake = null;
        resolve();
      };
      if (ms === 0 || keys.length > 0) wake();
    });
  }

  // ---- the clock and the sound ----
  // The drive's clock is the AudioContext's while it runs, so that the frame the drive
  // reports is the frame being played; else the page's own time. One offset, taken when
  // the clock changes, keeps the two continuous, and time never goes back.
  let audio = null;
  let worklet = null;
  let offsetFrames = 0; // the drive's frame = the context's frame + offsetFrames
  let perfOffset = 0;
  let lastMs = 0;
  let onAudioClock = false;
  const heard = { heard: 0, audible: 0, late: 0 };
  Object.defineProperty(page, 'sound', {
    get: () => {
      if (audio === null) return null;
      // The context's time read once: it moves on between two reads on a busy page.
      const contextTime = audio.currentTime;
      return { state: audio.state, audioMs: contextTime * 1000, clockMs: clockMs(contextTime), ...heard };
    },
  });

  function clockMs(contextTime = audio === null ? 0 : audio.currentTime) {
    const running = worklet !== null && audio.state === 'running';
    if (running !== onAudioClock) {
      onAudioClock = running;
      if (running) {
        offsetFrames = Math.round(lastMs * (SAMPLE_RATE / 1000)) - Math.round(contextTime * SAMPLE_RATE);
        worklet.port.postMessage({ offset: offsetFrames });
      } else {
        perfOffset = lastMs - performance.now();
      }
    }
    const now = running
      ? (Math.round(contextTime * SAMPLE_RATE) + offsetFrames) / (SAMPLE_RATE / 1000)
      : performance.now() + perfOffset;
    lastMs = Math.max(lastMs, now);
    return lastMs;
  }

  // The audio engine is made as the page loads and rests until a key asks for sound
  // (browsers start sound only after a key or a click on the page); it rests again
  // whenever nothing plays for a moment, so a stopped page costs no more than a blank one.
  const SETTLE_MS = 1000;
  let settle = null;
  let playing = 0; // what the program last said: 0 none, 1 playing, 2 paused
  async function prepareSound() {
    audio = new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: 'interactive' });
    await audio.audioWorklet.addModule('sound-worklet.js');
    const node = new AudioWorkletNode(audio, 'cd-sound', { numberOfInputs: 0, outputChannelCount: [2] });
    node.port.onmessage = (event) => Object.assign(heard, event.data);
    node.connect(audio.destination);
    worklet = node;
    if (playing !== 1 || page.ended !== null) audio.suspend();
  }
  if (script === null) prepareSound();

  // A key, a click or a media key: the engine runs, and rests again unless a play begins.
  function wantSound() {
    if (audio === null || page.ended !== null) return;
    if (audio.state === 'suspended') audio.resume();
    restSoon();
  }

  function restSoon() {
    clearTimeout(settle);
    settle = setTimeout(() => {
      if (audio !== null && playing !== 1 && audio.state === 'running') audio.suspend();
    }, SETTLE_MS);
  }

  // Samples handed to the sound card; false, and nothing taken, while its clock is not
  // the drive's (the engine still starting), so the program hands them over again.
  function sound(samples, first, frame, inFrame) {
    if (worklet === null || !onAudioClock) return false;
    page.heardSamples?.push({ first, samples: Array.from(samples), frame, inFrame }); // a test's copy of what is played
    worklet.port.postMessage({ samples, first }, [samples.buffer]);
    return true;
  }

  function soundCut(from) {
    if (worklet !== null) worklet.port.postMessage({ cut: from });
  }

  // ---- the Media Session: the browser's and the system's media keys ----
  const STATUS = ['none', 'playing', 'paused'];

  function nowPlaying(status, track, positionMs, lengthMs) {
    playing = status;
    if (status === 1) wantSound();
    else restSoon();
    page.nowPlaying = { status: STATUS[status], track, positionMs, lengthMs };
    if (!('mediaSession' in navigator)) return;
    const session = navigator.mediaSession;
    session.playbackState = STATUS[status];
    if (lengthMs > 0 && 'setPositionState' in session) {
      session.setPositionState({ duration: lengthMs / 1000, playbackRate: 1,
        position: Math.min(positionMs, lengthMs) / 1000 });
    }
  }

  // Each action is the key a person would press: P plays, C continues, A pauses, S stops,
  // N and L step, F and R skip.
  const press = (key) => {
    wantSound();
    type(key);
  };
  const actions = {
    play: () => press(playing === 2 ? 'c' : 'p'),
    pause: () => press('a'),
    stop: () => press('s'),
    nexttrack: () => press('n'),
    previoustrack: () => press('l'),
    seekforward: () => press('f'),
    seekbackward: () => press('r'),
  };
  page.actions = actions;
  if ('mediaSession' in navigator) {
    for (const [action, handler] of Object.entries(actions)) {
      try {
        navigator.mediaSession.setActionHandler(action, handler);
      } catch (e) {
        // an action this browser does not know
      }
    }
  }

  // ---- discs given to the page: files chosen or dropped ----
  // The page keeps the files; the program lays them out (page_disc.cpp) and asks for a
  // frame's samples as it plays. Only the file under the head and the next are kept
  // decoded, so memory stays within two files whatever the disc's length.
  const changer = []; // every disc given: {name, files: [{id, path}]}, and of an album of discs its number
  let nextDisc = 0;
  const files = new Map(); // id -> File
  let playingIds = [];
  const decoded = new Map(); // id -> {samples: Int16Array, interleaved stereo, length}, the most recent last
  const decoding = new Map(); // id -> Promise
  let newestId = 0;

  // Where each channel of a file with more than two sits, by their number, as FLAC and
  // WAV files order them: left, right, centre, LFE, surrounds (S), a back centre (B).
  const PLACES = { 3: 'LRC', 4: 'LRSs', 5: 'LRCSs', 6: 'LRCFSs', 7: 'LRCFBSs', 8: 'LRCFSsSs' };
  // A file's channels as stereo: mono on both sides; more than two by the standard
  // downmix, as the native player mixes them (the centre and surrounds at -3 dB, a back
  // centre at -6 dB, the LFE left out, each side scaled so that it cannot clip).
  function stereoOf(buffer) {
    const n = buffer.numberOfChannels;
    const channels = Array.from({ length: n }, (_, c) => buffer.getChannelData(c));
    if (n <= 2) return [channels[0], channels[n - 1]];
    const half = Math.SQRT1_2;
    const weights = { L: [1, 0], R: [0, 1], C: [half, half], F: [0, 0], S: [half, 0], s: [0, half], B: [0.5, 0.5] };
    const mix = [...(PLACES[n] ?? '')].map((p) => weights[p]);
    while (mix.length < n) mix.push(weights.C);
    const sides = [0, 1].map((side) => {
      const sum = mix.reduce((total, w) => total + w[side], 0);
      const out = new Float32Array(buffer.length);
      mix.forEach((w, c) => {
        const weight = w[side] / Math.max(sum, 1);
        if (weight !== 0) for (let i = 0; i < out.length; ++i) out[i] += weight * channels[c][i];
      });
      return out;
    });
    return sides;
  }

  // Bytes of a file decoded at 44 100 Hz as 16-bit stereo, {samples, length}; only its
  // length where `samples` is false. The browser converts the rate.
  async function toPcm(bytes, samples = true) {
    const buffer = await new OfflineAudioContext(2, 1, SAMPLE_RATE).decodeAudioData(bytes);
    if (!samples) return { samples: null, length: buffer.length };
    const [left, right] = stereoOf(buffer);
    // Back to 16 bits as the browser made them floats (negative over 32768, positive
    // over 32767), so 16-bit sound comes out sample for sample as it went in.
    const int16 = (x) => Math.round(x < 0 ? Math.max(x, -1) * 32768 : Math.min(x, 1) * 32767);
    const out = new Int16Array(buffer.length * 2);
    for (let i = 0; i < buffer.length; ++i) {
      out[i * 2] = int16(left[i]);
      out[i * 2 + 1] = int16(right[i]);
    }
    return { samples: out, length: buffer.length };
  }

  // A file's sound at 44 100 Hz as 16-bit stereo (a mono file on both sides), kept when
  // `keep` says so; else only its length is. The browser converts the rate.
  function decode(id, keep = true) {
    if (decoded.has(id)) return Promise.resolve(decoded.get(id));
    if (keep && decoding.has(id)) return decoding.get(id);
    const work = files.get(id).arrayBuffer()
      .then((bytes) => toPcm(bytes, keep))
      .then((pcm) => {
        if (!keep) return pcm;
        decoded.set(id, pcm);
        while (decoded.size > 2) decoded.delete(decoded.keys().next().value);
        return pcm;
      })
      .catch(() => null)
      .finally(() => keep && decoding.delete(id));
    if (keep) decoding.set(id, work);
    return work;
  }

  function discsWaiting() {
    return changer.length;
  }

  // The page's discs module (cdaudio-discs.js: the sheet and playlist readers), loaded the
  // first time the page is given files.
  let discsModule = null;
  function discs() {
    discsModule ??= new Promise((resolve, reject) => {
      const element = document.createElement('script');
      element.src = 'cdaudio-discs.js';
      element.onload = () => resolve(createCdaudioDiscs());
      element.onerror = reject;
      document.head.append(element);
    });
    return discsModule;
  }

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
  const begin = (m, name, loose, number) => withBytes(m, utf8(name), (at) => m._discs_begin(at, loose, number));
  const answerOf = (m, at) => new TextDecoder().decode(m.HEAPU8.subarray(at, m.HEAPU8.indexOf(0, at)));

  // The discs module holds one disc's files at a time: each use of it waits for the one
  // before to end (a folder dropped while a disc loads).
  let turn = Promise.resolve();
  function inTurn(work) {
    const done = turn.then(work);
    turn = done.catch(() => {});
    return done;
  }

  // What `use` makes of names given to the discs module, their ids their places.
  function named(names, use) {
    return inTurn(async () => {
      const m = await discs();
      begin(m, '', 0, 0);
      names.forEach((name, i) => withBytes(m, utf8(name), (at) => m._discs_file(i, at, 0)));
      return use(m);
    });
  }

  // A part of a file, or nothing when it cannot be read (gone since it was given).
  const bytesOf = (part) => part.arrayBuffer().then((b) => new Uint8Array(b), () => new Uint8Array(0));

  // The next disc of the changer as the discs module makes it: what the module needs
  // (a sheet's text, a file's length) is found out and given, until the disc is made.
  function planDisc() {
    return inTurn(planNextDisc).catch((error) => {
      say(`the files given could not be read: ${error.message}`);
      return 'none\n';
    });
  }

  async function planNextDisc() {
    const at = nextDisc;
    const disc = changer[at];
    nextDisc = (at + 1) % changer.length;
    const m = await discs();
    begin(m, disc.name, disc.name === '' ? 1 : 0, disc.number ?? 0);
    for (const { id, path } of disc.files) withBytes(m, utf8(path), (p) => m._discs_file(id, p, files.get(id).size));
    let keep = true; // the disc's first file stays decoded, for its play
    for (;;) {
      const answer = answerOf(m, m._discs_plan());
      if (!answer.startsWith('need ')) {
        for (const line of answer.split('\n')) {
          if (line.startsWith('said ')) say(line.slice(5));
          // An album of several discs in one folder: a disc for each number in the changer,
          // the first of them going in now.
          if (line.startsWith('discs ')) {
            const numbers = line.slice(6).split(' ').map(Number);
            const following = nextDisc === (at + 1) % changer.length; // no disc given meanwhile
            changer.splice(at, 1, ...numbers.map((number) => ({ ...disc, number })));
            nextDisc = following ? (at + 1) % changer.length : nextDisc + numbers.length - 1;
          }
        }
        // The first track's file decoded before the disc goes in, so that it plays at once.
        const first = /\nfile (\d+)/.exec(answer);
        if (first) await prepare(Number(first[1]));
        return answer;
      }
      const [, what, idText, more] = answer.split(' ');
      const id = Number(idText);
      if (what === 'text') {
        const bytes = await bytesOf(files.get(id).slice(0, Number(more)));
        withBytes(m, bytes, (text) => m._discs_text(id, text, bytes.length));
      } else if (what === 'tags') {
        const file = files.get(id);
        const ends = [file.slice(0, Number(more)), file.slice(Math.max(0, file.size - Number(more)))];
        const [head, tail] = await Promise.all(ends.map(bytesOf));
        withBytes(m, head, (h) => withBytes(m, tail, (t) => m._discs_tags(id, h, head.length, t, tail.length, file.size)));
      } else if (what === 'samples') {
        const pcm = await decode(id, keep);
        keep = false;
        m._discs_samples(id, pcm === null ? -1 : pcm.length);
      } else {
        m._discs_raw(id, raw(id, more === '1'));
      }
    }
  }

  function discPlaying(ids) {
    playingIds = ids;
  }

  // A long FLAC file (a disc's image, a long track) is decoded a stretch at a time: the
  // stream's header and the frames of the stretch make a FLAC file of their own, which
  // the browser decodes; so memory holds a few stretches, not the file. (A test may make
  // stretches smaller: ?stretch=BYTES.)
  const STRETCH = Number(params.get('stretch')) || 4 << 20; // bytes of the file
  const LONG = 16 * STRETCH; // a file this long is decoded a stretch at a time
  const longFlacs = new Map(); // id -> the file's stretches
  const sniffed = new Map(); // id -> Promise of whether it is a long FLAC file
  const sniffedLong = new Map(); // id -> whether it is, once known

  // The first sample of the frame whose header starts at `b[i]`, or -1 where none does
  // (its CRC-8 is wrong).
  function frameSample(b, i, fixedBlock) {
    if (i + 6 > b.length || b[i] !== 0xFF || (b[i + 1] & 0xFE) !== 0xF8) return -1;
    const blockCode = b[i + 2] >> 4;
    const rateCode = b[i + 2] & 15;
    if (blockCode === 0 || rateCode === 15 || (b[i + 3] & 1) !== 0) return -1;
    let p = i + 4;
    const lead = b[p++];
    let more = [0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0x100].findIndex((limit) => lead < limit);
    if (more === 1) return -1; // a continuation byte cannot lead
    more = Math.max(0, more - 1);
    let n = more === 0 ? lead : lead & (0x3F >> more);
    for (; more > 0; --more) {
      if (p >= b.length || (b[p] & 0xC0) !== 0x80) return -1;
      n = n * 64 + (b[p++] & 0x3F);
    }
    p += (blockCode === 6 ? 1 : blockCode === 7 ? 2 : 0) + (rateCode === 12 ? 1 : rateCode === 13 || rateCode === 14 ? 2 : 0);
    if (p >= b.length) return -1;
    let crc = 0;
    for (let j = i; j < p; ++j) {
      crc ^= b[j];
      for (let k = 0; k < 8; ++k) crc = crc & 0x80 ? ((crc << 1) ^ 7) & 0xFF : (crc << 1) & 0xFF;
    }
    return crc === b[p] ? ((b[i + 1] & 1) !== 0 ? n : n * fixedBlock) : -1;
  }

  // A WAV file of CD audio too long to decode whole is read as raw sectors from its data
  // chunk on: whether it is one.
  async function sniffWav(id, file) {
    const head = await bytesOf(file.slice(0, 12));
    if (String.fromCharCode(...head.subarray(0, 4)) !== 'RIFF' || String.fromCharCode(...head.subarray(8)) !== 'WAVE') {
      return false;
    }
    let cd = false;
    for (let at = 12; at + 8 <= file.size;) {
      const chunk = await bytesOf(file.slice(at, at + 24));
      const view = new DataView(chunk.buffer);
      const name = String.fromCharCode(...chunk.subarray(0, 4));
      const size = view.getUint32(4, true);
      // PCM (or its extensible form): stereo, 44 100 Hz, 16 bits.
      if (name === 'fmt ') {
        cd = [1, 0xFFFE].includes(view.getUint16(8, true)) && view.getUint16(10, true) === 2 &&
          view.getUint32(12, true) === SAMPLE_RATE && view.getUint16(22, true) === 16;
      }
      if (name === 'data') {
        if (cd) {
          page.stretchedFiles = (page.stretchedFiles ?? 0) + 1; // for a test
          rawFiles.set(id, { big: false, offset: at + 8, end: at + 8 + size });
        }
        return cd;
      }
      at += 8 + size + (size & 1);
    }
    return false;
  }

  // Whether a file is too long to decode whole: a FLAC file at 44 100 Hz (its stretches
  // then known) or a WAV file of CD audio (then read as raw sectors).
  function sniff(id) {
    if (!sniffed.has(id)) {
      sniffed.set(id, (async () => {
        const file = files.get(id);
        if (file.size <= LONG) return false;
        if (await sniffWav(id, file)) return true;
        const head = await bytesOf(file.slice(0, 42));
        if (String.fromCharCode(...head.subarray(0, 4)) !== 'fLaC' || (head[4] & 0x7F) !== 0) return false;
        const info = head.subarray(8, 42);
        const total = (info[13] & 15) * 2 ** 32 + ((info[14] << 24) >>> 0) + (info[15] << 16 | info[16] << 8 | info[17]);
        if ((info[10] << 12 | info[11] << 4 | info[12] >> 4) !== 44100 || total === 0) return false;
        // The frames start after the last metadata block (a picture may be large).
        let at = 4;
        for (let last = false; !last && at < file.size;) {
          const block = await bytesOf(file.slice(at, at + 4));
          if (block.length < 4) return false;
          last = (block[0] & 0x80) !== 0;
          at += 4 + (block[1] << 16 | block[2] << 8 | block[3]);
        }
        // The stream's header alone, its length and checksum unknown.
        const header = Uint8Array.from(head);
        header[4] |= 0x80;
        header[8 + 13] &= 0xF0;
        header.fill(0, 8 + 14, 42);
        page.stretchedFiles = (page.stretchedFiles ?? 0) + 1; // for a test
        longFlacs.set(id, { id, header, frames: at, size: file.size, fixedBlock: info[2] << 8 | info[3],
          total, count: Math.ceil((file.size - at) / STRETCH), starts: new Map(), stretches: new Map(), busy: new Set() });
        return true;
      })().catch(() => false).then((long) => {
        sniffedLong.set(id, long);
        return long;
      }));
    }
    return sniffed.get(id);
  }

  // Where stretch n starts: the first frame at or after its first byte, and its sample.
  function stretchStart(flac, n) {
    if (!flac.starts.has(n)) {
      const from = flac.frames + n * STRETCH;
      flac.starts.set(n, from >= flac.size ? Promise.resolve({ offset: flac.size, sample: flac.total })
        : bytesOf(files.get(flac.id).slice(from, from + (256 << 10))).then((b) => {
          for (let i = 0; i < b.length; ++i) {
            const sample = frameSample(b, i, flac.fixedBlock);
            if (sample >= 0 && sample < flac.total) return { offset: from + i, sample };
          }
          return { offset: flac.size, sample: flac.total };
        }));
    }
    return flac.starts.get(n);
  }

  // The stretch that holds `sample`, decoded (three kept, the most recent last).
  async function decodeStretchAt(flac, sample) {
    let n = Math.min(flac.count - 1, Math.floor((sample / flac.total) * flac.count));
    for (let tries = 0; tries < 64; ++tries) {
      const [a, b] = await Promise.all([stretchStart(flac, n), stretchStart(flac, n + 1)]);
      if (sample < a.sample && n > 0) --n;
      else if (sample >= b.sample && n + 1 < flac.count) ++n;
      else break;
    }
    if (flac.stretches.has(n) || flac.busy.has(n)) return;
    flac.busy.add(n);
    const [a, b] = await Promise.all([stretchStart(flac, n), stretchStart(flac, n + 1)]);
    const frames = await bytesOf(files.get(flac.id).slice(a.offset, b.offset));
    const bytes = new Uint8Array(flac.header.length + frames.length);
    bytes.set(flac.header);
    bytes.set(frames, flac.header.length);
    const pcm = await toPcm(bytes.buffer).catch(() => null);
    flac.busy.delete(n);
    if (pcm === null) return;
    flac.stretches.set(n, { first: a.sample, ...pcm });
    while (flac.stretches.size > 3) flac.stretches.delete(flac.stretches.keys().next().value);
  }

  // A CD frame's samples, from one stretch or, where it straddles two, from both.
  function readStretch(flac, first, out) {
    for (let done = 0; done < out.length;) {
      const at = first + done / 2;
      if (at >= flac.total) {
        out.fill(0, done);
        break;
      }
      const s = [...flac.stretches.values()].find((x) => at >= x.first && at < x.first + x.length);
      if (!s) {
        decodeStretchAt(flac, at);
        return false;
      }
      const from = (at - s.first) * 2;
      const count = Math.min(out.length - done, s.samples.length - from);
      out.set(s.samples.subarray(from, from + count), done);
      done += count;
      if (s.first + s.length < flac.total) decodeStretchAt(flac, s.first + s.length); // the next, ready in time
    }
    return true;
  }

  // A file made ready to play from its start: decoded, or its first stretch.
  async function prepare(id) {
    if (rawFiles.has(id) || await sniff(id)) {
      return longFlacs.has(id) ? decodeStretchAt(longFlacs.get(id), 0) : rawLoad(id, 0);
    }
    return decode(id);
  }

  // A file of raw CD sectors (a sheet's BINARY or MOTOROLA file): read as it plays, ten
  // seconds at a time, so a whole disc's image is never in memory.
  const rawFiles = new Map(); // id -> {big: big-endian, offset and end: where the sectors lie}
  const rawChunks = new Map(); // `${id}:${n}` -> Int16Array, or a Promise while read; the most recent last
  const CHUNK = 588 * 75 * 10; // samples
  function raw(id, big) {
    rawFiles.set(id, { big, offset: 0, end: files.get(id).size });
    return files.get(id).size;
  }

  // Stretch n of a raw file's sectors, or null while it is read (which then begins).
  function rawChunk(id, n) {
    const chunk = rawChunks.get(`${id}:${n}`);
    if (chunk === undefined) rawLoad(id, n);
    return chunk instanceof Int16Array ? chunk : null;
  }

  // Stretch n read: at once where it is in, else when it is.
  function rawLoad(id, n) {
    const key = `${id}:${n}`;
    const had = rawChunks.get(key);
    if (had !== undefined) return Promise.resolve(had);
    const { big, offset, end } = rawFiles.get(id);
    const reading = files.get(id).slice(offset + n * CHUNK * 4, Math.min(end, offset + (n + 1) * CHUNK * 4))
      .arrayBuffer().then((bytes) => {
        const view = new DataView(bytes);
        const samples = new Int16Array(bytes.byteLength >> 1);
        for (let i = 0; i < samples.length; ++i) samples[i] = view.getInt16(i * 2, !big);
        rawChunks.set(key, samples);
        while (rawChunks.size > 3) rawChunks.delete(rawChunks.keys().next().value);
      }, () => rawChunks.delete(key)); // unread: asked again when it plays
    rawChunks.set(key, reading);
    return reading;
  }

  function readRaw(id, first, out) {
    const n = Math.floor(first / CHUNK);
    const chunk = rawChunk(id, n);
    if (first % CHUNK > CHUNK / 2) rawChunk(id, n + 1);
    if (!chunk) return false;
    const at = (first % CHUNK) * 2;
    const count = Math.max(0, Math.min(out.length, chunk.length - at));
    out.set(chunk.subarray(at, at + count));
    out.fill(0, count);
    return true;
  }

  function readAudio(id, first, out) {
    if (rawFiles.has(id)) return readRaw(id, first, out);
    if (longFlacs.has(id)) return readStretch(longFlacs.get(id), first, out);
    if (files.get(id).size > LONG && !sniffedLong.has(id)) {
      sniff(id); // the file looked at first: a stretch at a time, or whole
      return false;
    }
    const pcm = decoded.get(id);
    if (pcm === undefined) {
      decode(id);
      return false;
    }
    decoded.delete(id); // the most recently used last
    decoded.set(id, pcm);
    const count = Math.max(0, Math.min(out.length / 2, pcm.length - first));
    out.set(pcm.samples.subarray(first * 2, (first + count) * 2));
    out.fill(0, count * 2);
    // The next file, decoded while this one's last quarter plays.
    const at = playingIds.indexOf(id);
    const next = playingIds[at + 1];
    if (first > pcm.length * 0.75 && at >= 0 && next !== undefined) prepare(next);
    return true;
  }

  function discLoaded(toc) {
    page.toc = toc;
  }

  function titles(title, artist, album) {
    if ('mediaSession' in navigator) navigator.mediaSession.metadata = new MediaMetadata({ title, artist, album });
  }

  // New discs join the changer, and the first of them goes into the drive as a person
  // would put it there: E opens the tray, D closes it.
  function give(discs) {
    const given = discs.filter((d) => d.files.length > 0);
    unsay();
    if (given.length === 0) {
      say(discs.length === 0 ? 'nothing was given' : `${discs[0].name || 'the files given'}: holds no audio the player can play`);
      return;
    }
    nextDisc = changer.length;
    changer.push(...given);
    wantSound();
    type('e');
    type('d');
  }

  function discOf(name, list) {
    return {
      name,
      files: list.map(({ path, file }) => {
        const id = ++newestId;
        files.set(id, file);
        return { id, path };
      }),
    };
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
    const list = await Promise.all(fileEntries.map((e) => new Promise((resolve, reject) => e.file(resolve, reject))
      .then((file) => ({ path: e.name, file }))));
    return { list, folders: entries.filter((e) => e.isDirectory) };
  }

  // A folder is a disc; a folder of folders with no music of its own (a shelf, an album
  // of discs) is a disc for each, in natural order, as natively.
  async function discsOfFolder(entry) {
    const { list, folders } = await readFolder(entry);
    if (folders.length === 0 || await named(list.map((f) => f.path), (m) => m._discs_holds_music() !== 0)) {
      return [discOf(entry.name, list)];
    }
    const order = await named(folders.map((f) => f.name),
      (m) => answerOf(m, m._discs_natural_order()).trim().split(' ').map(Number));
    const found = [];
    for (const i of order) found.push(...await discsOfFolder(folders[i]));
    return found;
  }

  // Files dropped together are one disc; each folder dropped, its discs.
  async function dropped(loose, folders) {
    const discs = [];
    if (loose.length > 0) discs.push(discOf('', loose.map((file) => ({ path: file.name, file }))));
    for (const folder of folders) discs.push(...await discsOfFolder(folder));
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
      if (entry && entry.isDirectory) folders.push(entry);
      else loose.push(item.getAsFile());
    }
    dropped(loose, folders);
  });

  // A double click chooses files: together they make one disc.
  const chooser = document.getElementById('choose');
  document.getElementById('screen').addEventListener('dblclick', () => chooser.click());
  chooser.addEventListener('change', () => {
    give([discOf('', [...chooser.files].map((file) => ({ path: file.name, file })))]);
    chooser.value = '';
  });

  // ---- the end, and a test's shots ----
  function shot(name) {
    page.shots[name] = canvas.toDataURL('image/png');
  }

  function text(name, lines) {
    page.texts[name] = lines;
  }

  // The program has ended: the engine stops, the system is told nothing plays, and the
  // page offers to start the player again.
  function ended(code, finalText) {
    page.ended = { code, text: finalText };
    document.body.dataset.ended = String(code);
    clearTimeout(settle);
    if (audio !== null && audio.state === 'running') audio.suspend();
    if ('mediaSession' in navigator) {
      navigator.mediaSession.playbackState = 'none';
      navigator.mediaSession.metadata = null;
    }
    if (script === null) {
      unsay();
      document.getElementById('over').hidden = false;
    }
  }
  document.getElementById('again').addEventListener('click', () => location.reload());

  const Module = {
    cdTakeKey: takeKey,
    cdWait: wait,
    cdShowRows: showRows,
    cdShowCursor: showCursor,
    cdClockMs: clockMs,
    cdSound: sound,
    cdSoundCut: soundCut,
    cdScript: script,
    cdShot: shot,
    cdText: text,
    cdNowPlaying: nowPlaying,
    cdEnded: ended,
    cdDiscsWaiting: discsWaiting,
    cdPlanDisc: planDisc,
    cdDiscPlaying: discPlaying,
    cdReadAudio: readAudio,
    cdDiscLoaded: discLoaded,
    cdTitles: titles,
    printErr: (line) => console.error(line),
    // The program compiled as the page began to load (boot.js).
    instantiateWasm: (imports, receive) => {
      window.cdaudioCompiling
        .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)));
      return {};
    },
  };
  createCdaudio(Module).then(() => {
    page.ready = true;
  });

  if ('serviceWorker' in navigator && script === null) {
    navigator.serviceWorker.register('service-worker.js').catch(() => {});
  }
})();
