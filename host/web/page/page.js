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
  const page = { shots: {}, texts: {}, ended: null, nowPlaying: null, ready: false };
  window.cdaudioPage = page;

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
    startSound();
    type(event.key);
  });
  document.addEventListener('pointerdown', () => startSound());

  function takeKey() {
    return keys.length > 0 ? keys.shift() : null;
  }

  function wait(ms) {
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        wake = null;
        resolve();
      }, ms);
      wake = () => {
        clearTimeout(timer);
        wake = null;
        resolve();
      };
      if (ms === 0 || keys.length > 0) wake();
    });
  }

  // ---- the clock and the sound ----
  // The drive's clock is the AudioContext's once sound runs, so that the frame the drive
  // reports is the frame being heard; before that, the page's own time. The two are kept
  // continuous, and time never goes back.
  let audio = null;
  let worklet = null;
  let offsetFrames = 0; // drive sample k is heard at context frame k - offsetFrames
  let perfOffset = 0;
  let lastMs = 0;
  let onAudioClock = false;
  const heard = { heard: 0, audible: 0, late: 0 };
  Object.defineProperty(page, 'sound', {
    get: () => audio && { state: audio.state, audioMs: audio.currentTime * 1000, clockMs: clockMs(), ...heard },
  });

  function clockMs() {
    const running = worklet !== null && audio.state === 'running';
    if (running !== onAudioClock) {
      onAudioClock = running;
      if (running) {
        offsetFrames = Math.round(lastMs * (SAMPLE_RATE / 1000)) - Math.round(audio.currentTime * SAMPLE_RATE);
        worklet.port.postMessage({ offset: offsetFrames });
      } else {
        perfOffset = lastMs - performance.now();
      }
    }
    const now = running
      ? (Math.round(audio.currentTime * SAMPLE_RATE) + offsetFrames) / (SAMPLE_RATE / 1000)
      : performance.now() + perfOffset;
    lastMs = Math.max(lastMs, now);
    return lastMs;
  }

  // Browsers start sound only after a key or a click on the page.
  async function startSound() {
    if (audio !== null || script !== null) return;
    audio = new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: 'interactive' });
    await audio.audioWorklet.addModule('sound-worklet.js');
    const node = new AudioWorkletNode(audio, 'cd-sound', { numberOfInputs: 0, outputChannelCount: [2] });
    node.port.onmessage = (event) => Object.assign(heard, event.data);
    node.connect(audio.destination);
    await audio.resume();
    worklet = node;
  }

  function sound(samples, first) {
    if (worklet === null || !onAudioClock) return;
    worklet.port.postMessage({ samples, first }, [samples.buffer]);
  }

  function soundCut(from) {
    if (worklet !== null) worklet.port.postMessage({ cut: from });
  }

  // ---- the Media Session: the browser's and the system's media keys ----
  const STATUS = ['none', 'playing', 'paused'];
  let playing = 0;

  function nowPlaying(status, track, positionMs, lengthMs) {
    playing = status;
    page.nowPlaying = { status: STATUS[status], track, positionMs, lengthMs };
    if (!('mediaSession' in navigator)) return;
    const session = navigator.mediaSession;
    session.playbackState = STATUS[status];
    session.metadata = track > 0 ? new MediaMetadata({ title: `Track ${track}`, artist: '', album: '' }) : null;
    if (lengthMs > 0 && 'setPositionState' in session) {
      session.setPositionState({ duration: lengthMs / 1000, playbackRate: 1,
        position: Math.min(positionMs, lengthMs) / 1000 });
    }
  }

  // Each action is the key a person would press: P plays, C continues, A pauses, S stops,
  // N and L step, F and R skip.
  const actions = {
    play: () => {
      startSound();
      type(playing === 2 ? 'c' : 'p');
    },
    pause: () => type('a'),
    stop: () => type('s'),
    nexttrack: () => type('n'),
    previoustrack: () => type('l'),
    seekforward: () => type('f'),
    seekbackward: () => type('r'),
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

  // ---- the end, and a test's shots ----
  function shot(name) {
    page.shots[name] = canvas.toDataURL('image/png');
  }

  function text(name, lines) {
    page.texts[name] = lines;
  }

  function ended(code, finalText) {
    page.ended = { code, text: finalText };
    document.body.dataset.ended = String(code);
  }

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
    printErr: (line) => console.error(line),
  };
  createCdaudio(Module).then(() => {
    page.ready = true;
  });

  if ('serviceWorker' in navigator && script === null) {
    navigator.serviceWorker.register('service-worker.js').catch(() => {});
  }
})();
