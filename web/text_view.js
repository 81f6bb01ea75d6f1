'use strict';
// The text view: the set's three texts as a document to read, search, copy
// and enlarge, beside the magazine, which runs on underneath. The "T" key
// (not one the magazine reads: it only turns a page sooner while held) or
// the "texts" control opens it; Esc or its close button goes back to the
// magazine where it was. While it is open, keys are the view's.
const TextView = (() => {
  const kLineBytes = 64;
  let module = null;
  let view = null;
  let opener = null;

  // The reader's 64-column lines back into the text file's paragraphs: a
  // line joins the one before unless that one is empty, this one is
  // indented, or its first word would have fitted on the line before (then
  // the file broke the line there itself). A short line standing alone
  // after a finished sentence or at the start, with no sentence of its own,
  // is a heading.
  const kHeadingMaxChars = 48;
  const sentenceEnd = (line) => /[.!?:;,)"']\s*$/.test(line);
  function isHeading(lines, i) {
    const line = lines[i].trim();
    const before = i === 0 ? '' : lines[i - 1].trim();
    const after = i + 1 < lines.length ? lines[i + 1].trim() : null;
    return line !== '' && !/^\s/.test(lines[i]) && line.length <= kHeadingMaxChars && !sentenceEnd(line) &&
           after === '' && (before === '' || sentenceEnd(before));
  }

  function paragraphs(lines) {
    const out = [];
    let current = null;
    let previous = '';
    lines.forEach((line, i) => {
      const indented = /^\s/.test(line);
      const firstWord = line.trim().split(/\s+/)[0] || '';
      const wrapped = current !== null && !indented && previous.length + 1 + firstWord.length > kLineBytes;
      if (line.trim() === '') {
        current = null;
      } else if (isHeading(lines, i)) {
        out.push({ text: line.trim(), heading: true });
        current = null;
      } else if (wrapped) {
        current.text += ' ' + line.trim();
      } else {
        current = { text: indented ? line : line.trim(), indented };
        out.push(current);
        if (indented) current = null;
      }
      previous = line;
    });
    return out;
  }

  function build() {
    const body = view.querySelector('.texts');
    const articles = [0, 1, 2].map((i) => {
      const article = document.createElement('article');
      const language = module.UTF8ToString(module._glassmag_text_language(i));
      if (language) article.lang = language;
      const heading = document.createElement('h2');
      heading.textContent = `Text ${i + 1}`;
      heading.lang = document.documentElement.lang;
      article.append(heading);
      const lines = module.UTF8ToString(module._glassmag_text(i)).replace(/\n$/, '').split('\n');
      for (const paragraph of paragraphs(lines)) {
        const p = document.createElement(paragraph.heading ? 'h3' : 'p');
        p.textContent = paragraph.text;
        if (paragraph.indented) p.className = 'indented';
        article.append(p);
      }
      return article;
    });
    body.replaceChildren(...articles);
  }

  function open() {
    if (module === null || !view.hidden) return;
    opener = document.activeElement;
    build();
    view.hidden = false;
    document.body.classList.add('reading');
    view.querySelector('h1').focus();
  }

  function close() {
    if (view.hidden) return;
    view.hidden = true;
    document.body.classList.remove('reading');
    if (opener && opener.isConnected && opener !== document.body) opener.focus();
    opener = null;
  }

  const ownTarget = (event) =>
    event.target instanceof Element && event.target.closest('#make, #report, input, textarea, select') !== null;

  function init(theModule) {
    module = theModule;
    view = document.getElementById('text-view');
    document.getElementById('texts-toggle').addEventListener('click', open);
    view.querySelector('.close').addEventListener('click', close);
    // Before the page's own listener: keys for the view never reach the PC.
    addEventListener('keydown', (event) => {
      if (!view.hidden) {
        if (event.code === 'Escape') {
          event.preventDefault();
          close();
        }
        event.stopImmediatePropagation();
        return;
      }
      if (event.code === 'KeyT' && !event.ctrlKey && !event.metaKey && !event.altKey && !ownTarget(event)) {
        event.preventDefault();
        event.stopImmediatePropagation();
        open();
      }
    }, { capture: true });
  }

  return { init, open, close, paragraphs };
})();
