// The page's keyboard events, in order, for the program's polls, and the waits between
// polls that a key cuts short.

// The keys the program uses without a character (keys.cpp): the page keeps them from the
// browser. The function keys and Tab, which the program does not use, stay the browser's
// (F5 reloads, F11 fills the screen, F12 opens its tools, Tab moves between the page's
// controls), as do keys with Ctrl, Alt or Meta.
const NAMED = new Set([
  'Enter', 'Escape', 'Backspace', 'Home', 'End', 'PageUp', 'PageDown', 'ArrowUp', 'ArrowDown', 'ArrowLeft',
  'ArrowRight', 'Insert', 'Delete'
]);

// The key a keyboard event gives the program, or null where it stays the browser's.
export function keyOf(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  return event.key.length === 1 || NAMED.has(event.key) ? event.key : null;
}

export class Keys {
  constructor() {
    this.keys = [];
    this.wake = null;
    this.waited = null; // the program's last wait, for a test
  }

  type(key) {
    this.keys.push(key);
    if (this.wake) this.wake();
  }

  // The program's wait ends at once, no key typed (something else waits for it).
  nudge() {
    if (this.wake) this.wake();
  }

  take() {
    return this.keys.length > 0 ? this.keys.shift() : null;
  }

  // Up to `ms`, or (ms < 0) until the browser's next picture (`nextPicture`), 100 ms at
  // most where a hidden page draws none; a key ends the wait at once.
  wait(ms, nextPicture = (done) => requestAnimationFrame(done)) {
    this.waited = ms;
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        this.wake = null;
        resolve();
      }, ms < 0 ? 100 : ms);
      this.wake = () => {
        clearTimeout(timer);
        this.wake = null;
        resolve();
      };
      if (ms < 0) nextPicture(() => this.wake && this.wake());
      if (ms === 0 || this.keys.length > 0) this.wake();
    });
  }
}
