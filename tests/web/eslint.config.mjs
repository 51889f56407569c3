// The page's scripts and their tests, linted: eslint's recommended rules, a few more that
// catch real faults, and the globals of each place a script runs (a page, an audio
// worklet, a service worker, node). Run from the repository's top folder:
//   tests/web/node_modules/.bin/eslint --config tests/web/eslint.config.mjs
import js from '@eslint/js';

const readonly = (names) => Object.fromEntries(names.map((name) => [name, 'readonly']));
const common = [
  'console',     'setTimeout',  'clearTimeout', 'setInterval', 'clearInterval',   'URL',           'URLSearchParams',
  'TextEncoder', 'TextDecoder', 'WebAssembly',  'fetch',       'Response',        'performance',   'atob',
  'btoa',        'crypto',      'Blob',         'File',        'structuredClone', 'queueMicrotask'
];
const browser = [
  'window',
  'document',
  'navigator',
  'location',
  'requestAnimationFrame',
  'AudioContext',
  'AudioWorkletNode',
  'OfflineAudioContext',
  'MediaMetadata',
  'Image',
  'OffscreenCanvas',
  'KeyboardEvent',
  'AnalyserNode',
  'AudioNode',
  'AudioDestinationNode',
  'ImageData',
  'DataTransfer',
  'DragEvent',
  'addEventListener',
  'AudioDecoder',
  'EncodedAudioChunk',
  'caches',
  'self',
  'MutationObserver',
  'ResizeObserver',
  'matchMedia'
];
const worklet = ['AudioWorkletProcessor', 'registerProcessor', 'currentFrame', 'currentTime', 'sampleRate'];
const node = ['process', 'Buffer'];

export default [
  js.configs.recommended,
  {
    files: ['host/web/page/**/*.js', 'tests/web/**/*.mjs', 'scripts/**/*.mjs'],
    languageOptions: {ecmaVersion: 2023, sourceType: 'module', globals: readonly([...common, ...browser])},
    rules: {
      eqeqeq: ['error', 'always', {null: 'ignore'}],
      'no-var': 'error',
      'prefer-const': 'error',
      'no-shadow': 'error',
      'no-implicit-globals': 'error',
      'no-unused-vars': ['error', {args: 'after-used', caughtErrors: 'none'}],
      'no-promise-executor-return': 'off',
      'no-constant-binary-expression': 'error',
    },
  },
  {files: ['host/web/page/boot.js', 'host/web/page/service-worker.js'], languageOptions: {sourceType: 'script'}},
  {files: ['host/web/page/sound-worklet.js'], languageOptions: {globals: readonly([...common, ...worklet])}},
  {
    files: ['tests/web/**/*.mjs', 'scripts/**/*.mjs'],
    languageOptions: {globals: readonly([...common, ...browser, ...node])}
  },
  {ignores: ['tests/web/node_modules/**']},
];
