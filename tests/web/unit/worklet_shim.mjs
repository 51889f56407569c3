// The sound card's worklet (sound-worklet.js) run in node: the AudioWorklet's globals
// stood in for, its processor driven by hand.
let Processor = null;
globalThis.AudioWorkletProcessor = class {
  constructor() {
    this.port = { onmessage: null, postMessage: () => {} };
  }
};
globalThis.registerProcessor = (name, processor) => {
  Processor = processor;
};
globalThis.currentFrame = 0;
await import('../../../host/web/page/sound-worklet.js');

// What the worklet plays of `chunks` ({first, samples}) with `offset`, for `frames` output
// frames from context frame `contextFrame`: both sides, and how many samples came late.
export function playedBy({offset, chunks, contextFrame, frames, cut}) {
  const processor = new Processor();
  const send = (data) => processor.port.onmessage({ data });
  globalThis.currentFrame = contextFrame;
  send({ offset });
  for (const chunk of chunks) send(chunk);
  if (cut !== undefined) send({ cut });
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  processor.process([], [[left, right]]);
  return { left, right, late: processor.late };
}
