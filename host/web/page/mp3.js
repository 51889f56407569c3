// An MP3 file's frames found by their headers, without decoding: how many samples it
// holds, as FFmpeg counts them (the LAME tag's encoder delay and padding taken off), and
// where each frame lies, so that a long file is decoded a stretch at a time.

const BITRATES = {
  // kbit/s by index, for MPEG-1 Layer III and for MPEG-2 and 2.5 Layer III
  1: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
  2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
};
const RATES = {
  3: [44100, 48000, 32000],
  2: [22050, 24000, 16000],
  0: [11025, 12000, 8000]
};

// The Layer III frame header at b[i]: its length in bytes, its samples, its rate and
// channels, and where its side information ends; null where none starts there.
export function mp3Frame(b, i) {
  if (i + 4 > b.length || b[i] !== 0xFF || (b[i + 1] & 0xE0) !== 0xE0) return null;
  const version = (b[i + 1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  const layer = (b[i + 1] >> 1) & 3;
  const bitrateIndex = b[i + 2] >> 4;
  const rateIndex = (b[i + 2] >> 2) & 3;
  if (version === 1 || layer !== 1 || bitrateIndex === 0 || bitrateIndex === 15 || rateIndex === 3) return null;
  const mpeg1 = version === 3;
  const rate = RATES[version][rateIndex];
  const bitrate = BITRATES[mpeg1 ? 1 : 2][bitrateIndex] * 1000;
  const padding = (b[i + 2] >> 1) & 1;
  const mono = b[i + 3] >> 6 === 3;
  return {
    bytes: Math.floor(((mpeg1 ? 144 : 72) * bitrate) / rate) + padding,
    samples: mpeg1 ? 1152 : 576,
    rate,
    channels: mono ? 1 : 2,
    sideEnd: i + 4 +
        (mpeg1      ? (mono ? 17 : 32)
             : mono ? 9
                    : 17),
  };
}

// Where the frames start: past an ID3v2 tag, at the first header followed by another.
function firstFrame(head) {
  let at = 0;
  if (head.length >= 10 && head[0] === 0x49 && head[1] === 0x44 && head[2] === 0x33) {
    const size = ((head[6] & 0x7F) << 21) | ((head[7] & 0x7F) << 14) | ((head[8] & 0x7F) << 7) | (head[9] & 0x7F);
    at = 10 + size + ((head[5] & 0x10) !== 0 ? 10 : 0);
  }
  return at;
}

// The Xing or Info header in a frame, with its frame count and a LAME tag's encoder delay
// and padding where it has them (FFmpeg takes them from LAME's tag and its own).
export function infoTag(b, i, frame) {
  const at = frame.sideEnd;
  const name = String.fromCharCode(...b.subarray(at, at + 4));
  if (name !== 'Xing' && name !== 'Info') return null;
  const view = new DataView(b.buffer, b.byteOffset, b.byteLength);
  const flags = view.getUint32(at + 4);
  let p = at + 8;
  let frames = null;
  if (flags & 1) {
    frames = view.getUint32(p);
    p += 4;
  }
  if (flags & 2) p += 4;
  if (flags & 4) p += 100;
  if (flags & 8) p += 4;
  const encoder = String.fromCharCode(...b.subarray(p, p + 4));
  let delay = 0;
  let padding = 0;
  if (['LAME', 'Lavf', 'Lavc'].includes(encoder) && p + 24 <= b.length) {
    delay = (b[p + 21] << 4) | (b[p + 22] >> 4);
    padding = ((b[p + 22] & 15) << 8) | b[p + 23];
  }
  return { frames, delay, padding };
}

// An MP3 file read through `read(from, to)` (bytes), `size` long, in pieces of `piece`
// bytes: its rate and channels, the samples it holds as FFmpeg gives them, the decoder's
// samples to skip at its start, and where its frames lie (every `every`-th frame's
// offset, so that a stretch can start there). Null when it is not one, or (given `rate`)
// when it is at another rate: its frames are then not walked at all.
export async function mp3Layout(read, size, {piece = 4 << 20, every = 64, rate = null} = {}) {
  // Past an ID3v2 tag first, however large (a tag may hold megabytes of pictures): the
  // first frame's header, and its Xing frame, read from where they are.
  let at = firstFrame(await read(0, Math.min(size, 10)));
  const head = await read(at, Math.min(size, at + 4096));
  const first = mp3Frame(head, 0);
  if (first === null || (rate !== null && first.rate !== rate)) return null;
  const info = infoTag(head, 0, first);
  if (info !== null) at += first.bytes; // the header frame holds no sound
  const offsets = [];
  let frames = 0;
  let buffer = new Uint8Array(0);
  let bufferAt = at;
  while (at < size) {
    if (at + 4 > bufferAt + buffer.length) {
      buffer = await read(at, Math.min(size, at + piece));
      bufferAt = at;
      if (buffer.length < 4) break;
    }
    const i = at - bufferAt;
    const frame = mp3Frame(buffer, i);
    if (frame === null || frame.rate !== first.rate) {
      // Damage, or a tag at the end: the next header that starts a frame.
      if (buffer.length - i >= 3 && String.fromCharCode(...buffer.subarray(i, i + 3)) === 'TAG') break;
      ++at;
      continue;
    }
    if (frames % every === 0) offsets.push(at);
    ++frames;
    at += frame.bytes;
  }
  if (frames === 0) return null;
  // The frames there are: a damaged stretch loses its frames' time, as natively, however
  // many the header frame counted when the file was made.
  const count = Math.min(info?.frames ?? frames, frames);
  const delay = info?.delay ?? 0;
  const padding = info?.padding ?? 0;
  return {
    rate: first.rate,
    channels: first.channels,
    samplesPerFrame: first.samples,
    every,
    offsets,
    frames,
    // FFmpeg skips the encoder's delay and the decoder's 529 samples at the start where
    // a tag gives the delay, and takes the padding off the end.
    skip: info !== null && (delay > 0 || padding > 0) ? delay + 529 : 0,
    samples: Math.max(0, count * first.samples - delay - padding),
  };
}
