// The page for those without a keyboard or who cannot see the picture, loaded once the
// first picture is out: the panel's keys as controls (a tap or a click on "P : Play"
// types P), the words of the status line and of what plays, the line under the picture,
// and at ESC's prompt a text field that brings up a phone's keyboard.

const KEY_OF_LABEL = {
  ESC: 'Escape',
  SPACE: ' '
};

export class Words {
  // `press(key)` types a key.
  constructor(document, press) {
    this.document = document;
    this.press = press;
    this.keysBox = document.getElementById('controls');
    this.nowLine = document.getElementById('now');
    this.about = document.getElementById('about');
    this.told = { status: 'Stopped', track: 0, title: '' };
    this.musicGiven = false;
    // The DOS prompt on a phone: its keyboard comes up for a text field under the
    // picture, whose characters go to the program as keys (a hardware keyboard's go there
    // at once).
    const screen = document.getElementById('screen');
    const typing = document.getElementById('typing');
    typing.addEventListener('input', () => {
      for (const c of typing.value) press(c);
      typing.value = '';
    });
    const shown = () => {
      typing.hidden = screen.dataset.mode !== 'text';
    };
    new MutationObserver(shown).observe(screen, { attributes: true, attributeFilter: ['data-mode'] });
    shown();
    screen.addEventListener('click', () => {
      if (!typing.hidden && window.matchMedia('(pointer: coarse)').matches) typing.focus();
    });
  }

  // The panel's keys, over the words that name them (screen/panel.cpp says where), shown
  // while the panel is; what a tap shows is drawn over the picture, never in it. A line
  // each: "ROW COLUMN WIDTH KEY<tab>LABEL".
  controls(lines) {
    this.keysBox.replaceChildren(...lines.trim().split('\n').map((line) => {
      const [place, label] = line.split('\t');
      const [row, column, width, name] = place.split(' ');
      const button = this.document.createElement('button');
      button.type = 'button';
      button.className = 'key';
      button.textContent = label;
      button.dataset.key = KEY_OF_LABEL[name] ?? name.toLowerCase();
      button.style.left = `${((column - 1) * 100) / 80}%`;
      button.style.top = `${((row - 1) * 100) / 30}%`;
      button.style.width = `${(width * 100) / 80}%`;
      button.style.height = `${100 / 30}%`;
      button.addEventListener('click', () => {
        this.press(button.dataset.key);
        button.classList.remove('pressed');
        void button.offsetWidth; // the feedback starts again on a second tap
        button.classList.add('pressed');
      });
      return button;
    }));
  }

  // What the status line says, the track and its title, in words.
  status(text) {
    this.told.status = text;
    this.tell();
  }
  track(number) {
    this.told.track = number;
    this.tell();
  }
  title(text) {
    this.told.title = text;
    this.tell();
  }
  tell() {
    const { status, track, title } = this.told;
    // (A track without a title is only its number.)
    const named = title && title !== `Track ${track}` ? `: ${title}` : '';
    const text =
        `${status}${track > 0 && status !== 'Stopped' && status !== 'Insert Disc' ? `, track ${track}${named}` : ''}`;
    if (this.nowLine.textContent !== text) this.nowLine.textContent = text;
  }

  // The tab's title; under the picture too, once music was given (until then the line
  // says where music can go).
  caption(text) {
    this.document.title = text;
    if (this.musicGiven) this.about.textContent = text;
  }
  given() {
    this.musicGiven = true;
    this.about.textContent = this.document.title;
  }
}
