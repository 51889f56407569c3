// What the page reads of audio itself, against files made the way real tools make them.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';

import {cdWavData, flacFrameSample, flacFramesAt, flacStream, int16, interleaved, stereoOf} from '../../../host/web/page/pcm.js';

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cdaudio-pcm-'));
process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
const ffmpeg = (args, name) => {
  const file = path.join(dir, name);
  execFileSync(
      'ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=1', ...args, file]);
  return fs.readFileSync(file);
};
const reader = (bytes) => async (from, to) => new Uint8Array(bytes.subarray(from, to));

test('a FLAC stream\'s header, where its frames start, and each frame\'s first sample', async () => {
  const bytes = new Uint8Array(ffmpeg(['-ar', '44100', '-ac', '2', '-frame_size', '4096'], 'a.flac'));
  const stream = flacStream(bytes.subarray(0, 42));
  assert.equal(stream.rate, 44100);
  assert.equal(stream.total, 44100);
  assert.equal(stream.fixedBlock, 4096);
  // The header alone: the last block, its length and checksum unknown.
  assert.equal(stream.header[4] & 0x80, 0x80);
  assert.deepEqual(Array.from(stream.header.subarray(8 + 14, 42)), new Array(42 - 8 - 14).fill(0));
  const frames = await flacFramesAt(reader(bytes), bytes.length);
  assert.equal(flacFrameSample(bytes, frames, stream.fixedBlock), 0);
  // Every frame header found after it, in order, a block apart.
  const starts = [];
  for (let i = frames; i < bytes.length; ++i) {
    const sample = flacFrameSample(bytes, i, stream.fixedBlock);
    if (sample >= 0) starts.push(sample);
  }
  assert.deepEqual(starts, Array.from({ length: Math.ceil(44100 / 4096) }, (_, k) => k * 4096));
  // One bit of a header changed: its CRC-8 no longer holds.
  const damaged = Uint8Array.from(bytes);
  damaged[frames + 4] ^= 1;
  assert.equal(flacFrameSample(damaged, frames, stream.fixedBlock), -1);
  assert.equal(flacStream(new TextEncoder().encode('RIFF'.padEnd(42))), null);
});

test('a WAV file of CD audio: its data chunk found past the chunks tools add; others are not', async () => {
  // ffmpeg writes a LIST chunk before the sound; the extensible form for the same.
  for (const args
           of [['-ar', '44100', '-ac', '2'], ['-ar', '44100', '-ac', '2', '-rf64', 'never', '-write_bext', '1']]) {
    const bytes = new Uint8Array(ffmpeg(args, 'cd.wav'));
    const data = await cdWavData(reader(bytes), bytes.length);
    assert.equal(data.end, bytes.length);
    assert.equal(data.end - data.offset, 44100 * 4);
    assert.equal(String.fromCharCode(...bytes.subarray(data.offset - 8, data.offset - 4)), 'data');
  }
  for (const args
           of [['-ar', '48000', '-ac', '2'], ['-ar', '44100', '-ac', '1'],
               ['-ar', '44100', '-ac', '2', '-c:a', 'pcm_s24le']]) {
    const bytes = new Uint8Array(ffmpeg(args, 'other.wav'));
    assert.equal(await cdWavData(reader(bytes), bytes.length), null, args.join(' '));
  }
  const cut = new Uint8Array(ffmpeg(['-ar', '44100', '-ac', '2'], 'cut.wav')).subarray(0, 30);
  assert.equal(await cdWavData(reader(cut), cut.length), null);
});

test('channels to stereo: mono on both sides, five-one by the standard downmix', () => {
  const one = Float32Array.of(0.5, -0.25);
  assert.deepEqual(stereoOf([one], 2), [one, one]);
  // L R C LFE Ls Rs, each alone at full scale: where it lands on each side.
  const alone = (c) => Array.from({ length: 6 }, (_, i) => Float32Array.of(i === c ? 1 : 0));
  const scale = 1 + Math.SQRT1_2 + Math.SQRT1_2; // a side's weights, so that it cannot clip
  const expected = [[1, 0], [0, 1], [Math.SQRT1_2, Math.SQRT1_2], [0, 0], [Math.SQRT1_2, 0], [0, Math.SQRT1_2]];
  for (let c = 0; c < 6; ++c) {
    const [left, right] = stereoOf(alone(c), 1);
    assert.ok(Math.abs(left[0] - expected[c][0] / scale) < 1e-6, `channel ${c} left`);
    assert.ok(Math.abs(right[0] - expected[c][1] / scale) < 1e-6, `channel ${c} right`);
  }
});

test('16 bits as the browser made them floats: every 16-bit value comes back as it was', () => {
  assert.equal(int16(-1), -32768);
  assert.equal(int16(1), 32767);
  assert.equal(int16(-2), -32768);
  assert.equal(int16(2), 32767);
  for (const v of [-32768, -32767, -1, 0, 1, 12345, 32767]) {
    const float = Math.fround(v < 0 ? v / 32768 : v / 32767);
    assert.equal(int16(float), v);
  }
  assert.deepEqual(Array.from(interleaved([1, 0], [-1, 0.5], 2)), [32767, -32768, 0, 16384]);
});
