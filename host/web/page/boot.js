// The first script of the page: the program starts compiling while the rest loads.
'use strict';
window.cdaudioCompiling = WebAssembly.compileStreaming(fetch('cdaudio.wasm', { credentials: 'same-origin' }));
