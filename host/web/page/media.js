// The Media Session: what plays, for the browser's and the system's media controls, and
// their actions as the keys a person would press.
export const STATUS = ['none', 'playing', 'paused'];

// Each action is a key: P plays (C continues a pause), A pauses, S stops, N and L step,
// F and R skip. `paused()` tells whether a play is paused.
export function actionKeys(paused) {
  return {
    play: () => (paused() ? 'c' : 'p'),
    pause: () => 'a',
    stop: () => 's',
    nexttrack: () => 'n',
    previoustrack: () => 'l',
    seekforward: () => 'f',
    seekbackward: () => 'r',
  };
}

export class MediaSession {
  constructor(navigator) {
    this.session = 'mediaSession' in navigator ? navigator.mediaSession : null;
  }

  // Each action presses its key; `seekto` (a lock screen's slider) asks `seek` for a
  // place in the track, in ms.
  act(press, paused, seek) {
    const actions = {};
    for (const [action, key] of Object.entries(actionKeys(paused))) actions[action] = () => press(key());
    actions.seekto = (details) => seek(Math.max(0, details.seekTime * 1000));
    for (const [action, handler] of Object.entries(actions)) {
      try {
        this.session?.setActionHandler(action, handler);
      } catch {
        // an action this browser does not know
      }
    }
    return actions;
  }

  tell(status, positionMs, lengthMs) {
    if (this.session === null) return;
    this.session.playbackState = STATUS[status];
    if (lengthMs > 0 && 'setPositionState' in this.session) {
      this.session.setPositionState(
          { duration: lengthMs / 1000, playbackRate: 1, position: Math.min(positionMs, lengthMs) / 1000 });
    }
  }

  titles(title, artist, album) {
    if (this.session === null) return;
    // The player's icon as the artwork a lock screen shows.
    const artwork = [192, 512].map((n) => ({ src: `icon-${n}.png`, sizes: `${n}x${n}`, type: 'image/png' }));
    this.session.metadata = new MediaMetadata({ title, artist, album, artwork });
  }

  // Nothing plays any more: the program has ended.
  end() {
    if (this.session === null) return;
    this.session.playbackState = 'none';
    this.session.metadata = null;
  }
}
