// The picture on the page: the machine's own at its mode's size (the canvas tests read),
// and the one shown, which fills the room at 4:3: each pixel made a whole number of
// device pixels, as many as reach the room's size, then scaled down smoothly to it, so
// that no label is garbled at any size. The text mode's cursor lies over it.
export class Screen {
  constructor(document, window) {
    this.window = window;
    this.screen = document.getElementById('screen');
    this.canvas = document.getElementById('picture');
    this.shown = document.getElementById('shown');
    this.bar = document.getElementById('bar');
    this.cursor = document.getElementById('cursor');
    this.context2d = this.canvas.getContext('2d', { alpha: false });
    this.shownContext = this.shown.getContext('2d', { alpha: false });
    this.scale = 1; // device pixels per machine pixel on the shown canvas
    this.shownFirst = false;
    this.onFirstPicture = () => {};
    window.addEventListener('resize', () => this.layOut());
    // The bar's height changes with what it says (a line that wraps): the picture yields.
    if (this.bar && typeof ResizeObserver !== 'undefined') new ResizeObserver(() => this.layOut()).observe(this.bar);
    this.layOut();
  }

  // The room: the window but the bar below the picture (or beside it, where the window is
  // wide and low), in CSS pixels.
  layOut() {
    const ratio = this.window.devicePixelRatio || 1;
    const width = this.canvas.width;
    const height = (width * 3) / 4;
    const barHeight = this.bar ? this.bar.offsetHeight : 0;
    const roomWidth = this.window.innerWidth;
    const roomHeight = Math.max(height / 4, this.window.innerHeight - barHeight);
    // Whole device pixels where the room holds a whole multiple; else the room's fill.
    let cssWidth = Math.min(roomWidth, (roomHeight * 4) / 3);
    const whole = Math.floor((cssWidth * ratio) / width);
    if (whole >= 1 && (whole * width) / ratio >= cssWidth * 0.98) cssWidth = (whole * width) / ratio;
    this.screen.style.width = `${cssWidth}px`;
    this.screen.style.height = `${(cssWidth * 3) / 4}px`;
    const scale = Math.max(1, Math.ceil((cssWidth * ratio) / width - 1e-9));
    this.shown.classList.toggle('exact', Number.isInteger((cssWidth * ratio) / width));
    if (scale !== this.scale || this.shown.width !== width * scale ||
        this.shown.height !== this.canvas.height * scale) {
      this.scale = scale;
      this.shown.width = width * scale;
      this.shown.height = this.canvas.height * scale;
      this.redraw(0, this.canvas.height);
    }
  }

  // Rows [top, bottom) of the machine's picture onto the shown one, each pixel a square of
  // whole device pixels.
  redraw(top, bottom) {
    const s = this.scale;
    this.shownContext.imageSmoothingEnabled = false;
    this.shownContext.drawImage(
        this.canvas, 0, top, this.canvas.width, bottom - top, 0, top * s, this.canvas.width * s, (bottom - top) * s);
  }

  showRows(image, width, height, top) {
    if (!this.shownFirst) {
      this.shownFirst = true;
      performance.mark('first-frame');            // for the page's figures
      setTimeout(() => this.onFirstPicture(), 0); // once the picture is out
    }
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
      this.screen.dataset.mode = height === 480 ? 'graphics' : 'text';
      this.context2d.putImageData(image, 0, top);
      this.layOut();
      this.redraw(top, top + image.height);
      return;
    }
    this.context2d.putImageData(image, 0, top);
    this.redraw(top, top + image.height);
  }

  showCursor(row, column, shown) {
    this.cursor.hidden = !shown;
    this.cursor.style.left = `${(column * 100) / 80}%`;
    this.cursor.style.top = `${((row * 16 + 14) * 100) / 400}%`;
  }

  png() {
    return this.canvas.toDataURL('image/png');
  }
}
