// The picture on the page's canvas, at 4:3 and by whole device pixels where it fits, and
// the text mode's cursor over it.
export class Screen {
  constructor(document, window) {
    this.window = window;
    this.screen = document.getElementById('screen');
    this.canvas = document.getElementById('picture');
    this.cursor = document.getElementById('cursor');
    this.context2d = this.canvas.getContext('2d', { alpha: false });
    this.shownFirst = false;
    this.onFirstPicture = () => {};
    window.addEventListener('resize', () => this.layOut());
    this.layOut();
  }

  layOut() {
    const ratio = this.window.devicePixelRatio || 1;
    const baseWidth = this.canvas.width;
    const baseHeight = (this.canvas.width * 3) / 4;
    const roomWidth = this.window.innerWidth * ratio;
    const roomHeight = this.window.innerHeight * ratio;
    const scale = Math.min(Math.floor(roomWidth / baseWidth), Math.floor(roomHeight / baseHeight));
    let width = baseWidth * scale;
    let height = baseHeight * scale;
    if (scale < 1) {
      width = Math.min(roomWidth, (roomHeight * 4) / 3);
      height = (width * 3) / 4;
    }
    this.screen.style.width = `${width / ratio}px`;
    this.screen.style.height = `${height / ratio}px`;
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
      this.layOut();
    }
    this.context2d.putImageData(image, 0, top);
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
