// An MP3 file's length from its frames' headers, as FFmpeg's decoding gives it, on files
// made the way encoders make them: a LAME tag, an ID3v2 tag in front, no tag, damage.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';

import {mp3Frame, mp3Layout} from '../../../host/web/page/mp3.js';

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cdaudio-mp3-'));
process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));

function make(name, args) {
  const file = path.join(dir, name);
  execFileSync(
      'ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=7.3', ...args, file]);
  return file;
}
// The samples FFmpeg decodes of a file: what the native player plays.
const decoded = (file) =>
    execFileSync('ffmpeg', ['-loglevel', 'error', '-i', file, '-f', 's16le', '-'], { maxBuffer: 1 << 28 }).length /
    (2 * mp3Frame(fs.readFileSync(file), firstHeader(fs.readFileSync(file))).channels);
// Where the first frame header is, past an ID3v2 tag.
function firstHeader(b) {
  for (let i = 0; i < b.length; ++i)
    if (mp3Frame(b, i) && mp3Frame(b, i + mp3Frame(b, i).bytes)) return i;
  return -1;
}
const layoutOf = (bytes, piece) =>
    mp3Layout(async (from, to) => new Uint8Array(bytes.subarray(from, to)), bytes.length, { piece });

const cases = [
  { name: 'tagged.mp3', args: ['-ar', '44100', '-ac', '2', '-b:a', '128k'], rate: 44100 },
  { name: 'vbr.mp3', args: ['-ar', '44100', '-ac', '2', '-q:a', '4'], rate: 44100 },
  { name: 'mono48.mp3', args: ['-ar', '48000', '-ac', '1', '-b:a', '64k'], rate: 48000 },
  { name: 'low.mp3', args: ['-ar', '22050', '-ac', '2', '-b:a', '32k'], rate: 22050 },
  { name: 'untagged.mp3', args: ['-ar', '44100', '-ac', '2', '-b:a', '128k', '-write_xing', '0'], rate: 44100 },
  {
    name: 'id3.mp3',
    args: ['-ar', '44100', '-ac', '2', '-metadata', 'title=A title', '-id3v2_version', '4', '-write_id3v1', '1'],
    rate: 44100
  },
];
for (const { name, args, rate } of cases) {
  test(`${name}: the samples FFmpeg decodes, found from the headers alone`, async () => {
    const file = make(name, args);
    const bytes = new Uint8Array(fs.readFileSync(file));
    // Read in pieces smaller than the file, so a frame straddles two.
    const layout = await layoutOf(bytes, 1000);
    assert.equal(layout.rate, rate);
    assert.equal(layout.samples, decoded(file));
    assert.equal(layout.offsets[0] >= firstHeader(bytes), true);
  });
}

test('a tag of megabytes in front (a cover picture), and a rate not asked for', async () => {
  const picture = path.join(dir, 'cover.png');
  execFileSync('ffmpeg', [
    '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
    'nullsrc=s=1200x1200,geq=random(1)*255:random(2)*255:random(3)*255', '-frames:v', '1', picture
  ]);
  const file = path.join(dir, 'covered.mp3');
  execFileSync('ffmpeg', [
    '-loglevel',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    'sine=frequency=440:duration=7.3',
    '-i',
    picture,
    '-map',
    '0',
    '-map',
    '1',
    '-ar',
    '44100',
    '-ac',
    '2',
    '-id3v2_version',
    '3',
    file
  ]);
  const bytes = new Uint8Array(fs.readFileSync(file));
  assert.ok(firstHeader(bytes) > 1 << 20, `the sound starts at ${firstHeader(bytes)}`);
  assert.equal((await layoutOf(bytes)).samples, decoded(file));
  // Another rate than the one asked for: told from the first frame, the rest not read.
  let read = 0;
  const counted = async (from, to) => {
    read += to - from;
    return new Uint8Array(bytes.subarray(from, to));
  };
  assert.equal(await mp3Layout(counted, bytes.length, { rate: 48000 }), null);
  assert.ok(read < 8192, `${read} bytes read`);
});

test('a damaged copy: the frames after the damage still found', async () => {
  const file = make('whole.mp3', ['-ar', '44100', '-ac', '2', '-b:a', '128k', '-write_xing', '0']);
  const bytes = new Uint8Array(fs.readFileSync(file));
  const whole = await layoutOf(bytes);
  const damaged = Uint8Array.from(bytes);
  damaged.fill(0x55, 40000, 40500); // a scratch of 500 bytes: a frame or two lost
  const layout = await layoutOf(damaged);
  assert.ok(layout.frames < whole.frames && layout.frames >= whole.frames - 3, `${layout.frames} of ${whole.frames}`);
  assert.equal(await layoutOf(new TextEncoder().encode('not an mp3 at all, just words')), null);
});
