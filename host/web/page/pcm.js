// What the page reads of audio itself: channels mixed to stereo and made 16-bit as the
// native player makes them, and the few header fields it needs to read a long FLAC or
// WAV file a stretch at a time. Plain functions of bytes and samples.

// Where each channel of a file with more than two sits, by their number, as FLAC and
// WAV files order them: left, right, centre, LFE, surrounds (S), a back centre (B).
const PLACES = {
  3: 'LRC',
  4: 'LRSs',
  5: 'LRCSs',
  6: 'LRCFSs',
  7: 'LRCFBSs',
  8: 'LRCFSsSs'
};
const HALF = Math.SQRT1_2;
const WEIGHTS = {
  L: [1, 0],
  R: [0, 1],
  C: [HALF, HALF],
  F: [0, 0],
  S: [HALF, 0],
  s: [0, HALF],
  B: [0.5, 0.5]
};

// A file's channels (arrays of `length` floats) as stereo: mono on both sides; more than
// two by the standard downmix, as the native player mixes them (the centre and
// surrounds at -3 dB, a back centre at -6 dB, the LFE left out, each side scaled so that
// it cannot clip).
export function stereoOf(channels, length) {
  const n = channels.length;
  if (n <= 2) return [channels[0], channels[n - 1]];
  const mix = [...(PLACES[n] ?? '')].map((p) => WEIGHTS[p]);
  while (mix.length < n) mix.push(WEIGHTS.C);
  return [0, 1].map((side) => {
    const sum = mix.reduce((total, w) => total + w[side], 0);
    const out = new Float32Array(length);
    mix.forEach((w, c) => {
      const weight = w[side] / Math.max(sum, 1);
      if (weight !== 0)
        for (let i = 0; i < length; ++i) out[i] += weight * channels[c][i];
    });
    return out;
  });
}

// Back to 16 bits as the browser made them floats (negative over 32768, positive over
// 32767), so 16-bit sound comes out sample for sample as it went in.
export const int16 = (x) => Math.round(x < 0 ? Math.max(x, -1) * 32768 : Math.min(x, 1) * 32767);

// Two sides as interleaved 16-bit stereo.
export function interleaved(left, right, length) {
  const out = new Int16Array(length * 2);
  for (let i = 0; i < length; ++i) {
    out[i * 2] = int16(left[i]);
    out[i * 2 + 1] = int16(right[i]);
  }
  return out;
}

// FLAC's CRC-8 (polynomial 0x07) of bytes [from, to).
function crc8(b, from, to) {
  let crc = 0;
  for (let j = from; j < to; ++j) {
    crc ^= b[j];
    for (let k = 0; k < 8; ++k) crc = crc & 0x80 ? ((crc << 1) ^ 7) & 0xFF : (crc << 1) & 0xFF;
  }
  return crc;
}

// The first sample of the FLAC frame whose header starts at `b[i]`, or -1 where none
// does (the bytes are no frame header, or its CRC-8 is wrong). `fixedBlock`: the
// stream's block size, for frames numbered by frame rather than by sample.
export function flacFrameSample(b, i, fixedBlock) {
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
  p += (blockCode === 6       ? 1
            : blockCode === 7 ? 2
                              : 0) +
      (rateCode === 12                          ? 1
           : rateCode === 13 || rateCode === 14 ? 2
                                                : 0);
  if (p >= b.length) return -1;
  if (crc8(b, i, p) !== b[p]) return -1;
  return (b[i + 1] & 1) !== 0 ? n : n * fixedBlock;
}

// A FLAC stream's first 42 bytes ("fLaC" and its STREAMINFO block): its rate, its total
// samples, its block size, and the stream's header alone for a stretch of its frames
// (its length and checksum unknown); null for anything else.
export function flacStream(head) {
  const text = String.fromCharCode(...head.subarray(0, 4));
  if (head.length < 42 || text !== 'fLaC' || (head[4] & 0x7F) !== 0) return null;
  const info = head.subarray(8, 42);
  const rate = info[10] << 12 | info[11] << 4 | info[12] >> 4;
  const total = (info[13] & 15) * 2 ** 32 + ((info[14] << 24) >>> 0) + (info[15] << 16 | info[16] << 8 | info[17]);
  const header = Uint8Array.from(head.subarray(0, 42));
  header[4] |= 0x80; // the last metadata block
  header[8 + 13] &= 0xF0;
  header.fill(0, 8 + 14, 42);
  return { rate, total, fixedBlock: info[2] << 8 | info[3], header };
}

// Where a FLAC file's frames start: after its last metadata block (a picture may be
// large). `read(from, to)` gives the file's bytes; -1 where the blocks run past its end.
export async function flacFramesAt(read, size) {
  let at = 4;
  for (let last = false; !last;) {
    if (at >= size) return -1;
    const block = await read(at, at + 4);
    if (block.length < 4) return -1;
    last = (block[0] & 0x80) !== 0;
    at += 4 + (block[1] << 16 | block[2] << 8 | block[3]);
  }
  return at;
}

// Where a WAV file of CD audio (PCM or its extensible form, stereo, 44 100 Hz, 16 bits)
// holds its sound: {offset, end} of the data chunk, found by walking the chunks; null for
// any other file.
export async function cdWavData(read, size) {
  const head = await read(0, 12);
  if (String.fromCharCode(...head.subarray(0, 4)) !== 'RIFF' ||
      String.fromCharCode(...head.subarray(8, 12)) !== 'WAVE') {
    return null;
  }
  let cd = false;
  for (let at = 12; at + 8 <= size;) {
    const chunk = await read(at, at + 24);
    if (chunk.length < 8) return null;
    const view = new DataView(chunk.buffer, chunk.byteOffset, chunk.byteLength);
    const name = String.fromCharCode(...chunk.subarray(0, 4));
    const length = view.getUint32(4, true);
    if (name === 'fmt ') {
      cd = chunk.length >= 24 && [1, 0xFFFE].includes(view.getUint16(8, true)) && view.getUint16(10, true) === 2 &&
          view.getUint32(12, true) === 44100 && view.getUint16(22, true) === 16;
    }
    if (name === 'data') return cd ? { offset: at + 8, end: Math.min(size, at + 8 + length) } : null;
    at += 8 + length + (length & 1);
  }
  return null;
}
