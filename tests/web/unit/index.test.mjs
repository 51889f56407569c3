// The page's HTML fetches every module the page starts with at once (modulepreload),
// rather than one import after another: each module page.js imports, at any depth, is
// preloaded, and nothing else is.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

const pageDir = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../../host/web/page');
const importsOf =
    (file) => [...fs.readFileSync(path.join(pageDir, file), 'utf8').matchAll(/^import .* from '\.\/(.+)';$/gm)].map(
        (m) => m[1]);

test('every module the page starts with is preloaded, and no other', () => {
  const wanted = new Set();
  const visit = (file) => {
    for (const imported of importsOf(file)) {
      if (!wanted.has(imported)) {
        wanted.add(imported);
        visit(imported);
      }
    }
  };
  visit('page.js');
  const html = fs.readFileSync(path.join(pageDir, 'index.html'), 'utf8');
  const preloaded = [...html.matchAll(/<link rel="modulepreload" href="(.+?)">/g)].map((m) => m[1]);
  assert.deepEqual([...preloaded].sort(), [...wanted].sort());
});
