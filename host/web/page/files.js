// The sound of the files given to the page, a CD frame at a time as the program plays
// them (page_disc.cpp). Only the file under the head and the next are kept decoded, so
// memory stays within two files whatever the disc's length; a long FLAC file is decoded
// a stretch at a time, and raw CD sectors (a sheet's BINARY or MOTOROLA file, a long WAV
// file of CD audio) are read as they play, ten seconds at a time.
import {SAMPLE_RATE} from './clock.js';
import {mp3Frame, mp3Layout} from './mp3.js';

const CHUNK = 588 * 75 * 10; // samples of raw sectors read at a time
const MP3_STRETCH = 2048;    // frames of a long MP3 file decoded at a time (53 s)
const MP3_WARM = 16; // frames decoded before a stretch and let go: the bit reservoir and the filter bank's overlap

// A part of a file, or nothing when it cannot be read (gone since it was given).
export const bytesOf = (part) => part.arrayBuffer().then((b) => new Uint8Array(b), () => new Uint8Array(0));

// Bytes of a file decoded at 44 100 Hz as 16-bit stereo, {samples, length}; only its
// length where `samples` is false. The browser converts the rate; `readers` mix.
async function toPcm(readers, bytes, samples = true) {
  const buffer = await new OfflineAudioContext(2, 1, SAMPLE_RATE).decodeAudioData(bytes);
  if (!samples) return { samples: null, length: buffer.length };
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));
  return { samples: (await readers).stereo16(channels, buffer.length), length: buffer.length };
}

// A CD frame's samples from a file decoded a stretch at a time, from one stretch or, where
// it straddles two, from both: `stretchAt(at)` is the stretch that holds sample `at`
// ({first, samples}), or null while it is decoded; `total`, the file's samples. False
// where a stretch is not in yet.
function fromStretches(total, stretchAt, first, out) {
  for (let done = 0; done < out.length;) {
    const at = first + done / 2;
    const s = at < total ? stretchAt(at) : undefined;
    if (s === null) return false;
    const from = s === undefined ? 0 : (at - s.first) * 2;
    const count = s === undefined ? 0 : Math.max(0, Math.min(out.length - done, s.samples.length - from));
    if (count === 0) {
      out.fill(0, done); // the file's end, or a stretch that ends short (damage at its end)
      break;
    }
    out.set(s.samples.subarray(from, from + count), done);
    done += count;
  }
  return true;
}

export class AudioFiles {
  // `readers`: the discs module's readers (pcm.js), once loaded; `stretch`: bytes of a
  // long FLAC file decoded at a time (a test may make it smaller).
  constructor(readers, stretch = 4 << 20) {
    this.readers = readers;
    this.files = new Map(); // id -> File
    this.newestId = 0;
    this.playingIds = [];
    this.decoded = new Map();  // id -> {samples: Int16Array, interleaved stereo, length}, the most recent last
    this.decoding = new Map(); // id -> Promise
    this.stretch = stretch;
    this.long = 16 * stretch;     // a file this long is read a stretch at a time
    this.longFlacs = new Map();   // id -> the file's stretches
    this.longMp3s = new Map();    // id -> a long MP3 file's frames and stretches
    this.sniffed = new Map();     // id -> Promise of whether it is read a stretch at a time
    this.gains = new Map();       // id -> [[first sample, factor]...] where its tags give a gain
    this.sniffedLong = new Map(); // id -> whether it is, once known
    this.rawFiles = new Map();    // id -> {big: big-endian, offset and end: where the sectors lie}
    this.rawChunks = new Map();   // `${id}:${n}` -> Int16Array, or a Promise while read; the most recent last
    this.stretchedFiles = 0;      // for a test
  }

  add(file) {
    const id = ++this.newestId;
    this.files.set(id, file);
    return id;
  }

  // The files the disc in the drive plays, in order: the next is made ready in time.
  setPlaying(ids) {
    this.playingIds = ids;
  }

  // A file's sound at 44 100 Hz as 16-bit stereo (a mono file on both sides), kept when
  // `keep` says so; else only its length is. Null where it does not decode.
  decode(id, keep = true) {
    if (this.decoded.has(id)) return Promise.resolve(this.decoded.get(id));
    if (keep && this.decoding.has(id)) return this.decoding.get(id);
    const work = this.files.get(id)
                     .arrayBuffer()
                     .then((bytes) => toPcm(this.readers, bytes, keep))
                     .then((pcm) => {
                       if (!keep) return pcm;
                       this.decoded.set(id, pcm);
                       while (this.decoded.size > 2) this.decoded.delete(this.decoded.keys().next().value);
                       return pcm;
                     })
                     .catch(() => null)
                     .finally(() => keep && this.decoding.delete(id));
    if (keep) this.decoding.set(id, work);
    return work;
  }

  // A raw file's size in bytes, its sectors read from now on (big-endian for MOTOROLA).
  raw(id, big) {
    const size = this.files.get(id).size;
    this.rawFiles.set(id, { big, offset: 0, end: size });
    return size;
  }

  // Whether a file is read a stretch at a time: an MP3 file (its frames placed by their
  // headers), or one too long to decode whole: a FLAC file at 44 100 Hz (its stretches
  // then known) or a WAV file of CD audio (then read as raw sectors).
  sniff(id) {
    if (!this.sniffed.has(id)) {
      this.sniffed.set(id, this.sniffLong(id).catch(() => false).then((long) => {
        this.sniffedLong.set(id, long);
        return long;
      }));
    }
    return this.sniffed.get(id);
  }

  async sniffLong(id) {
    const file = this.files.get(id);
    const read = (from, to) => bytesOf(file.slice(from, to));
    // An MP3 file of any length: the browser's whole decode drops a damaged frame, where
    // the native player keeps its time (silence in its place).
    if (file.size <= this.long) return this.sniffMp3(id, read, file.size);
    const readers = await this.readers;
    const wav = await readers.cdWavData(read, file.size);
    if (wav !== null) {
      ++this.stretchedFiles;
      this.rawFiles.set(id, { big: false, ...wav });
      return true;
    }
    const flac = readers.flacStream(await read(0, 42));
    if (flac === null) return this.sniffMp3(id, read, file.size);
    if (flac.rate !== SAMPLE_RATE || flac.total === 0) return false;
    const frames = await readers.flacFramesAt(read, file.size);
    if (frames < 0) return false;
    ++this.stretchedFiles;
    this.longFlacs.set(id, {
      id,
      ...flac,
      frames,
      size: file.size,
      count: Math.ceil((file.size - frames) / this.stretch),
      starts: new Map(),
      stretches: new Map(),
      busy: new Set()
    });
    return true;
  }

  // An MP3 file at 44 100 Hz, where the browser decodes MP3 frames by themselves
  // (WebCodecs): its length from its frames' headers, its sound a stretch at a time.
  async sniffMp3(id, read, size) {
    if (typeof AudioDecoder === 'undefined') return false;
    const layout = await mp3Layout(read, size, { rate: SAMPLE_RATE });
    if (layout === null || layout.rate !== SAMPLE_RATE) return false;
    ++this.stretchedFiles;
    this.longMp3s.set(id, { id, ...layout, stretches: new Map(), busy: new Map() });
    return true;
  }

  // A file's length in samples at 44 100 Hz, {length} (null where it does not decode): a
  // long MP3 file's from its headers, any other's decoded (and kept, with `keep`).
  async length(id, keep) {
    if (await this.sniff(id) && this.longMp3s.has(id)) {
      const mp3 = this.longMp3s.get(id);
      if (keep) await this.decodeMp3Stretch(mp3, 0);
      return { length: mp3.samples };
    }
    return this.decode(id, keep);
  }

  // Stretch n of a long MP3 file decoded: its frames, and a few before them whose sound
  // is let go, through the browser's MP3 decoder; three kept, the most recent last.
  decodeMp3Stretch(mp3, n) {
    if (mp3.stretches.has(n)) return Promise.resolve();
    if (!mp3.busy.has(n)) mp3.busy.set(n, this.decodeMp3(mp3, n).finally(() => mp3.busy.delete(n)));
    return mp3.busy.get(n);
  }

  async decodeMp3(mp3, n) {
    const firstFrame = n * MP3_STRETCH;
    const from = Math.max(0, firstFrame - MP3_WARM);
    const to = Math.min(mp3.frames, firstFrame + MP3_STRETCH);
    // The bytes from the indexed frame at or before `from` to the one at or after `to`.
    const startIndex = Math.floor(from / mp3.every);
    const endIndex = Math.ceil(to / mp3.every);
    const file = this.files.get(mp3.id);
    const bytes = await bytesOf(file.slice(mp3.offsets[startIndex], mp3.offsets[endIndex] ?? file.size));
    const pieces = [];
    const decoder = new AudioDecoder({ output: (data) => pieces.push(data), error: () => {} });
    decoder.configure({ codec: 'mp3', sampleRate: mp3.rate, numberOfChannels: mp3.channels });
    let frame = startIndex * mp3.every;
    for (let i = 0; i + 4 <= bytes.length && frame < to;) {
      const header = mp3Frame(bytes, i);
      if (header === null || header.rate !== mp3.rate) {
        ++i; // damage between frames, passed over as the index was made
        continue;
      }
      const length = header.bytes;
      if (frame >= from) {
        decoder.decode(new EncodedAudioChunk({ type: 'key', timestamp: frame, data: bytes.subarray(i, i + length) }));
      }
      ++frame;
      i += length;
    }
    await decoder.flush().catch(() => {});
    decoder.close();
    // The decoder's samples, from the stretch's first frame on, as the file's samples.
    const warm = (firstFrame - from) * mp3.samplesPerFrame;
    const total = pieces.reduce((sum, d) => sum + d.numberOfFrames, 0);
    const length = Math.max(0, total - warm);
    const channels = Array.from({ length: pieces[0]?.numberOfChannels ?? 0 }, () => new Float32Array(total));
    let at = 0;
    for (const data of pieces) {
      channels.forEach((channel, c) => {
        data.copyTo(channel.subarray(at, at + data.numberOfFrames), { planeIndex: c, format: 'f32-planar' });
      });
      at += data.numberOfFrames;
      data.close();
    }
    if (channels.length === 0) return;
    const samples = (await this.readers).stereo16(channels.map((c) => c.subarray(warm)), length);
    const first = firstFrame * mp3.samplesPerFrame - mp3.skip;
    mp3.stretches.set(n, { first, length, samples });
    while (mp3.stretches.size > 3) mp3.stretches.delete(mp3.stretches.keys().next().value);
  }

  // A CD frame's samples from a long MP3 file's stretches.
  readMp3(mp3, first, out) {
    const count = Math.ceil(mp3.frames / MP3_STRETCH);
    return fromStretches(mp3.samples, (at) => {
      const n = Math.floor((at + mp3.skip) / (MP3_STRETCH * mp3.samplesPerFrame));
      const s = mp3.stretches.get(n);
      if (!s)
        this.decodeMp3Stretch(mp3, n);
      else if (n + 1 < count)
        this.decodeMp3Stretch(mp3, n + 1); // the next, ready in time
      return s ?? null;
    }, first, out);
  }

  // Where stretch n starts: the first frame at or after its first byte, and its sample.
  stretchStart(flac, n) {
    if (!flac.starts.has(n)) {
      const from = flac.frames + n * this.stretch;
      flac.starts.set(
          n,
          from >= flac.size
              ? Promise.resolve({ offset: flac.size, sample: flac.total })
              : Promise.all([bytesOf(this.files.get(flac.id).slice(from, from + (256 << 10))), this.readers])
                    .then(([b, readers]) => {
                      const found = readers.flacFrame(b, flac.fixedBlock, flac.total);
                      return found === null ? { offset: flac.size, sample: flac.total }
                                            : { offset: from + found.at, sample: found.sample };
                    }));
    }
    return flac.starts.get(n);
  }

  // The stretch that holds `sample`, decoded (three kept, the most recent last).
  async decodeStretchAt(flac, sample) {
    let n = Math.min(flac.count - 1, Math.floor((sample / flac.total) * flac.count));
    for (let tries = 0; tries < 64; ++tries) {
      const [a, b] = await Promise.all([this.stretchStart(flac, n), this.stretchStart(flac, n + 1)]);
      if (sample < a.sample && n > 0)
        --n;
      else if (sample >= b.sample && n + 1 < flac.count)
        ++n;
      else
        break;
    }
    if (flac.stretches.has(n) || flac.busy.has(n)) return;
    flac.busy.add(n);
    const [a, b] = await Promise.all([this.stretchStart(flac, n), this.stretchStart(flac, n + 1)]);
    const frames = await bytesOf(this.files.get(flac.id).slice(a.offset, b.offset));
    const bytes = new Uint8Array(flac.header.length + frames.length);
    bytes.set(flac.header);
    bytes.set(frames, flac.header.length);
    const pcm = await toPcm(this.readers, bytes.buffer).catch(() => null);
    flac.busy.delete(n);
    if (pcm === null) return;
    flac.stretches.set(n, { first: a.sample, ...pcm });
    while (flac.stretches.size > 3) flac.stretches.delete(flac.stretches.keys().next().value);
  }

  // A CD frame's samples from a long FLAC file's stretches.
  readStretch(flac, first, out) {
    return fromStretches(flac.total, (at) => {
      const s = [...flac.stretches.values()].find((x) => at >= x.first && at < x.first + x.length);
      if (!s)
        this.decodeStretchAt(flac, at);
      else if (s.first + s.length < flac.total)
        this.decodeStretchAt(flac, s.first + s.length); // the next, in time
      return s ?? null;
    }, first, out);
  }

  // A file made ready to play from its start: decoded, or its first stretch.
  async prepare(id) {
    if (this.rawFiles.has(id) || await this.sniff(id)) {
      if (this.longMp3s.has(id)) return this.decodeMp3Stretch(this.longMp3s.get(id), 0);
      return this.longFlacs.has(id) ? this.decodeStretchAt(this.longFlacs.get(id), 0) : this.rawLoad(id, 0);
    }
    return this.decode(id);
  }

  // Stretch n of a raw file's sectors, or null while it is read (which then begins).
  rawChunk(id, n) {
    const chunk = this.rawChunks.get(`${id}:${n}`);
    if (chunk === undefined) this.rawLoad(id, n);
    return chunk instanceof Int16Array ? chunk : null;
  }

  // Stretch n read: at once where it is in, else when it is.
  rawLoad(id, n) {
    const key = `${id}:${n}`;
    const had = this.rawChunks.get(key);
    if (had !== undefined) return Promise.resolve(had);
    const { big, offset, end } = this.rawFiles.get(id);
    const reading = this.files.get(id)
                        .slice(offset + n * CHUNK * 4, Math.min(end, offset + (n + 1) * CHUNK * 4))
                        .arrayBuffer()
                        .then((bytes) => {
                          const view = new DataView(bytes);
                          const samples = new Int16Array(bytes.byteLength >> 1);
                          for (let i = 0; i < samples.length; ++i) samples[i] = view.getInt16(i * 2, !big);
                          this.rawChunks.set(key, samples);
                          while (this.rawChunks.size > 3) this.rawChunks.delete(this.rawChunks.keys().next().value);
                        }, () => this.rawChunks.delete(key)); // unread: asked again when it plays
    this.rawChunks.set(key, reading);
    return reading;
  }

  readRaw(id, first, out) {
    const n = Math.floor(first / CHUNK);
    const chunk = this.rawChunk(id, n);
    if (first % CHUNK > CHUNK / 2) this.rawChunk(id, n + 1);
    if (!chunk) return false;
    const at = (first % CHUNK) * 2;
    const count = Math.max(0, Math.min(out.length, chunk.length - at));
    out.set(chunk.subarray(at, at + count));
    out.fill(0, count);
    return true;
  }

  // The samples of a file from sample `first` into `out` (16-bit stereo); false, and
  // the reading begun, where they are not in yet.
  // The gains a disc's files are heard at, from the discs module's plan (gainsOf).
  setGains(gains) {
    for (const [id, steps] of gains) this.gains.set(id, steps);
  }

  // A CD frame's samples, heard at the gain its track's tags give: what the browser
  // decoded is held in 16 bits, so the gain rounds once more (half a step at most).
  read(id, first, out) {
    const read = this.readHeard(id, first, out);
    let gain = 1;
    let since = -1;
    for (const [from, factor] of this.gains.get(id) ?? []) {
      if (from <= first && from >= since) [since, gain] = [from, factor];
    }
    if (read && gain !== 1) {
      for (let i = 0; i < out.length; ++i) out[i] = Math.max(-32768, Math.min(32767, Math.round(out[i] * gain)));
    }
    return read;
  }

  readHeard(id, first, out) {
    if (this.rawFiles.has(id)) return this.readRaw(id, first, out);
    if (this.longFlacs.has(id)) return this.readStretch(this.longFlacs.get(id), first, out);
    if (this.longMp3s.has(id)) return this.readMp3(this.longMp3s.get(id), first, out);
    if (!this.sniffedLong.has(id)) {
      this.sniff(id); // the file looked at first: a stretch at a time, or whole
      return false;
    }
    const pcm = this.decoded.get(id);
    if (pcm === undefined) {
      this.decode(id);
      return false;
    }
    this.decoded.delete(id); // the most recently used last
    this.decoded.set(id, pcm);
    const count = Math.max(0, Math.min(out.length / 2, pcm.length - first));
    out.set(pcm.samples.subarray(first * 2, (first + count) * 2));
    out.fill(0, count * 2);
    // The next file, decoded while this one's last quarter plays.
    const at = this.playingIds.indexOf(id);
    const next = this.playingIds[at + 1];
    if (first > pcm.length * 0.75 && at >= 0 && next !== undefined) this.prepare(next);
    return true;
  }
}
