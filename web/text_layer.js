'use strict';
// The text layer: what the picture says, for screen readers, search and
// copy. It follows the running magazine without touching it: after each
// frame it asks the module where the reader types (glassmag_reader; the
// run's worker tells it instead, when it changed) and holds the page's
// lines typed so far; a finished page and each change of
// screen are announced once, politely. Nothing here is visible or takes
// focus; the magazine's keys stay the magazine's.
const TextLayer = (() => {
  const kLineBytes = 64;
  const kLinePitchRows = 28;   // pixel rows from one typed line to the next
  const kPageEndRow = 300;     // the row past the page's eleventh line
  const kScreens = { '320x240': 'title', '640x480': 'reader', '320x200': 'picture' };

  let module = null;
  let page = null;       // the typed page as it stands
  let news = null;       // the polite live region
  let texts = [];        // each text's shown lines
  let languages = [];
  let screen = '';
  let shown = '';        // text, offset: the state the page last showed
  let announcedPage = '';

  function init(theModule) {
    module = theModule;
    page = document.getElementById('text-page');
    news = document.getElementById('text-news');
  }

  // The set's texts as the reader shows them; read again for each run.
  function readSet() {
    texts = [0, 1, 2].map((i) => module.UTF8ToString(module._glassmag_text(i)).replace(/\n$/, '').split('\n'));
    languages = [0, 1, 2].map((i) => module.UTF8ToString(module._glassmag_text_language(i)));
    screen = '';
    shown = '';
    announcedPage = '';
  }

  function announce(text) {
    // A fresh node each time, so that the same words twice are still read.
    const line = document.createElement('p');
    line.textContent = text;
    news.replaceChildren(line);
  }

  // Bytes [from, to) of text `t` as the reader's lines.
  function lines(t, from, to) {
    const out = [];
    for (let line = Math.floor(from / kLineBytes); line * kLineBytes < to; ++line) {
      const start = Math.max(from, line * kLineBytes) - line * kLineBytes;
      const end = Math.min(to, (line + 1) * kLineBytes) - line * kLineBytes;
      out.push((texts[t] && texts[t][line] || '').slice(start, end).trimEnd());
    }
    return out;
  }

  // Only what changed is touched: typing changes the last line, a new line
  // adds one, a new page starts afresh.
  function showPage(t, offset, row, column, length) {
    const lineStart = offset - column;
    const pageStart = Math.max(0, lineStart - Math.floor(row / kLinePitchRows) * kLineBytes);
    const typed = lines(t, pageStart, offset);
    const shownLines = page.children;
    if (page.dataset.start !== `${t}:${pageStart}` || shownLines.length > typed.length) {
      page.replaceChildren();
      page.dataset.start = `${t}:${pageStart}`;
      page.lang = languages[t] || '';
    }
    for (let i = Math.max(0, shownLines.length - 1); i < typed.length; ++i) {
      if (i < shownLines.length) {
        const node = shownLines[i].firstChild;
        if (node === null) {
          if (typed[i] !== '') shownLines[i].textContent = typed[i];
        } else if (node.data !== typed[i]) {
          // Typing adds to the line: the node grows instead of being replaced.
          if (typed[i].startsWith(node.data)) node.appendData(typed[i].slice(node.data.length));
          else node.data = typed[i];
        }
      } else {
        const p = document.createElement('p');
        p.textContent = typed[i];
        page.append(p);
      }
    }
    const finished = row >= kPageEndRow || offset >= length;
    const key = `${t}:${pageStart}`;
    if (finished && typed.length > 0 && announcedPage !== key) {
      announcedPage = key;
      news.lang = languages[t] || '';
      announce(typed.filter((line) => line !== '').join(' '));
    }
  }

  function namedScreen(name) {
    if (name === screen) return;
    screen = name;
    news.lang = '';
    if (name === 'title') announce('glassmag: the title. Press 1, 2 or 3 to read a text, Tab for the picture.');
    if (name === 'picture') {
      const description = module.UTF8ToString(module._glassmag_picture_description());
      announce('The picture screen' + (description ? ': ' + description : '.'));
      page.replaceChildren();
      page.dataset.start = '';
    }
  }

  // After each frame shown; `width` x `height` is its mode. `reader`: the
  // five fields of glassmag_reader, where the run is not in this module.
  function frame(width, height, reader = null) {
    if (module === null || page === null) return;
    if (texts.length === 0) readSet();  // a test run starts without run()
    namedScreen(kScreens[`${width}x${height}`] || screen);
    if (screen !== 'reader') return;
    const field = reader === null ? (i) => module._glassmag_reader(i) : (i) => reader[i];
    const t = field(0);
    if (t < 0) return;
    const offset = field(1);
    const state = `${t}:${offset}:${field(2)}`;
    if (state === shown) return;
    if (!shown.startsWith(`${t}:`)) {
      news.lang = '';
      announce(`Text ${t + 1}`);
    }
    shown = state;
    showPage(t, offset, field(2), field(3), field(4));
  }

  function ended() {
    if (news === null) return;
    screen = 'end';
    shown = '';
    page.replaceChildren();
    page.dataset.start = '';
    announce('The magazine has ended.');
  }

  return { init, readSet, frame, ended };
})();
