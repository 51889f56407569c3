// What the page reads of audio itself, done by the discs module's C++, the native
// player's own (host/disc/pcm): channels mixed to the CD's stereo and made 16-bit, and
// what a long FLAC or WAV file is read a stretch at a time by. Here only the bytes are
// carried in and out of the module's memory.

const BLOCK = 1 << 16; // samples of each channel mixed at a time: the module stays small

// `bytes` in the discs module `m`'s memory, NUL-terminated (a string's bytes are a C
// string), for the length of `call(at)`.
export function withBytes(m, bytes, call) {
  const at = m._malloc(bytes.length + 1);
  m.HEAPU8.set(bytes, at);
  m.HEAPU8[at + bytes.length] = 0;
  try {
    return call(at);
  } finally {
    m._free(at);
  }
}

export class Readers {
  // `m`: the discs module.
  constructor(m) {
    this.m = m;
  }

  withBytes(bytes, use) {
    return withBytes(this.m, bytes, use);
  }

  // `count` doubles of the module's memory, for the length of `use(at, read)`.
  withDoubles(count, use) {
    const at = this.m._malloc(count * 8);
    try {
      return use(at, () => Array.from(new Float64Array(this.m.HEAPU8.buffer, at, count)));
    } finally {
      this.m._free(at);
    }
  }

  // A file's channels (arrays of `length` floats, as the browser decoded them) as
  // interleaved 16-bit stereo, mixed as natively.
  stereo16(channels, length) {
    const m = this.m;
    const n = channels.length;
    const out = new Int16Array(length * 2);
    const input = m._malloc(BLOCK * n * 4);
    const output = m._malloc(BLOCK * 4);
    try {
      for (let from = 0; from < length; from += BLOCK) {
        const count = Math.min(BLOCK, length - from);
        const floats = new Float32Array(m.HEAPU8.buffer, input, count * n);
        channels.forEach((c, i) => floats.set(c.subarray(from, from + count), i * count));
        m._discs_stereo(input, n, count, output);
        out.set(new Int16Array(m.HEAPU8.buffer, output, count * 2), from * 2);
      }
    } finally {
      m._free(input);
      m._free(output);
    }
    return out;
  }

  // A FLAC stream's head ("fLaC" and its STREAMINFO block): its rate, its total samples,
  // its block size, and the stream's header alone for a stretch of its frames; null for
  // anything else.
  flacStream(head) {
    return this.withBytes(head, (h) => this.withDoubles(3, (info, read) => {
      const header = this.m._malloc(42);
      try {
        if (this.m._discs_flac_stream(h, head.length, info, header) === 0) return null;
        const [rate, total, fixedBlock] = read();
        return { rate, total, fixedBlock, header: Uint8Array.from(this.m.HEAPU8.subarray(header, header + 42)) };
      } finally {
        this.m._free(header);
      }
    }));
  }

  // The first FLAC frame header in `bytes` whose first sample lies before `total`: its
  // place in the bytes and its sample; null for none.
  flacFrame(bytes, fixedBlock, total) {
    return this.withBytes(bytes, (b) => this.withDoubles(1, (sample, read) => {
      const at = this.m._discs_flac_frame(b, bytes.length, fixedBlock, total, sample);
      return at < 0 ? null : { at, sample: read()[0] };
    }));
  }

  // Where something lies in a file, asked of `find(at, size)` with the file's head read
  // by `read(from, to)`, more of it while the answer lies past what was read.
  async inFile(read, size, find) {
    for (let head = 64 << 10;; head *= 4) {
      const bytes = await read(0, Math.min(head, size));
      const found = this.withBytes(bytes, (at) => find(at, bytes.length));
      if (found !== 'more' || bytes.length >= size) return found === 'more' ? null : found;
    }
  }

  // Where a FLAC file's frames start (a picture may be large); -1 where they do not.
  async flacFramesAt(read, size) {
    const at = await this.inFile(read, size, (h, n) => {
      const found = this.m._discs_flac_frames_at(h, n, size);
      return found === -2 ? 'more' : found;
    });
    return at ?? -1;
  }

  // Where a WAV file of CD audio holds its sound: {offset, end} of its data chunk; null
  // for any other file.
  cdWavData(read, size) {
    return this.inFile(read, size, (h, n) => this.withDoubles(2, (place, got) => {
      const found = this.m._discs_cd_wav(h, n, size, place);
      if (found === -2) return 'more';
      if (found === 0) return null;
      const [offset, end] = got();
      return { offset, end };
    }));
  }
}
