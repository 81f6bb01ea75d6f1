// The make panel: the set being made, edited on the page. The three texts in
// editors with a 64-column guide and the checker's findings at their lines,
// each text's colours and tint in the VGA's 6-bit steps and its music
// position, drop places for the pictures, the font and the song, the code
// page and the font's characters (with a font offered for a page the font
// cannot speak: example_fonts.js), and the downloads. Every change is kept
// in the browser (set_store.js), checked by the module as a dropped set is,
// and restarts the magazine at the screen it touches. Only the tab whose turn it is (edit_turn.js) edits and saves; the
// others say so and offer to take over. The page (index.html) gives `host`:
// loadSet, exportSet, editableSet, editableName, restart, layout, siteFiles,
// useOwnSet.
'use strict';

const MakePanel = (() => {
  const kCheckDelayMs = 150;  // after the last keystroke
  const kTextColumns = 64;
  const kFontGlyphs = 58;
  // The checker's findings on the font's settings, and the one that says
  // its characters are not all in the code page.
  const kFontFinding = /^magazine\.ini:[^:]*: (error|warning): \[font\]/;
  const kLacksFinding = /^magazine\.ini:[^:]*: error: \[font\] characters hold characters /;
  const kPlaces = [
    { label: 'title', editable: 'title.png', raw: 'title.pcx', start: () => ({ screen: 'title' }) },
    { label: 'picture screen', editable: 'picture.png', raw: 'picture.rix', start: () => ({ screen: 'picture' }) },
    { label: 'reader background', editable: 'background.png', raw: 'background.bin', start: () => textStart() },
    { label: 'seasonal picture', editable: 'christmas.png', raw: 'christmas.bin',
      start: () => ({ ...textStart(), seasonal: true }) },
    { label: 'reader font', editable: 'font.png', raw: 'font.bin', start: () => textStart() },
    { label: 'song', editable: 'song.s3m', raw: 'song.s3m', start: () => tabStart() },
  ];
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  let host = null;
  let files = null;  // the set being made: name -> Uint8Array, in the editable form where it can be
  let lines = [];    // the last check's findings
  let usable = true;
  let tab = 'text1';
  let timer = null;
  let pendingStart = null;
  let checking = null;
  let dirty = false;    // changed since the last save
  let notice = null;    // a set dropped or chosen on the page: { origin, lines, usable }
  const panel = document.getElementById('make');
  const toggle = document.getElementById('make-toggle');
  const state = { checks: 0, saved: 0, last_start: null, turn: false };  // for tests: glassmag.make

  const element = (tag, props = {}, ...children) => {
    const node = document.createElement(tag);
    Object.assign(node, props);
    node.append(...children);
    return node;
  };
  const textNumber = () => (/^text([123])$/.exec(tab) || [0, 1])[1] | 0;
  const textStart = () => ({ screen: 'text', text: textNumber() || 1 });
  const tabStart = () => (tab === 'files' ? { screen: 'picture' } : textStart());

  // ---- magazine.ini: read and change single settings, keeping the rest
  const ini = () => decoder.decode(files.get('magazine.ini') || new Uint8Array());
  function iniGet(section, key) {
    let current = '';
    for (const line of ini().split('\n')) {
      const header = /^\s*\[([^\]]+)\]/.exec(line);
      if (header) current = header[1].trim();
      const pair = /^\s*([^=;#\s]+)\s*=\s*(.*)$/.exec(line);
      if (pair && current === section && pair[1] === key) return pair[2].replace(/\s+;.*$/, '').trim();
    }
    return null;
  }
  function iniSet(section, key, value) {
    const text = ini().split('\n');
    const line = `${key} = ${value}`;
    let current = '';
    let insertAt = -1;  // after the section's last setting
    let found = false;
    for (let i = 0; i < text.length && !found; i++) {
      const header = /^\s*\[([^\]]+)\]/.exec(text[i]);
      if (header) {
        current = header[1].trim();
        if (current === section) insertAt = i + 1;
        continue;
      }
      if (current !== section) continue;
      const pair = /^\s*([^=;#\s]+)\s*=/.exec(text[i]);
      if (pair && pair[1] === key) {
        text[i] = line;
        found = true;
      } else if (pair) {
        insertAt = i + 1;
      }
    }
    if (!found && insertAt >= 0) text.splice(insertAt, 0, line);
    if (!found && insertAt < 0) text.push('', `[${section}]`, line);
    files.set('magazine.ini', encoder.encode(text.join('\n')));
  }
  const triples = (text) => (text || '').trim().split(/\s+/).filter(Boolean).map((t) => t.split(',').map(Number));
  const toHex = (rgb6) => '#' + rgb6.map((v) => ((v << 2) | (v >> 4)).toString(16).padStart(2, '0')).join('');
  const fromHex = (hex) => [1, 3, 5].map((i) => Math.round(parseInt(hex.substr(i, 2), 16) * 63 / 255));

  // ---- changes: kept, checked, run
  function changed(start) {
    if (!EditTurn.holds) return;
    dirty = true;
    SetStore.note(files);  // at once: the page may go away before the save
    notice = null;
    pendingStart = start;
    clearTimeout(timer);
    timer = setTimeout(apply, kCheckDelayMs);
  }

  async function apply() {
    if (checking) {  // one check at a time: the latest change goes next
      await checking;
      if (timer !== null) return;
    }
    timer = null;
    const start = pendingStart;
    checking = (async () => {
      const saved = save();
      const result = await host.loadSet(SetSources.fromMap(files), 'the set being made', true);
      state.checks++;
      lines = result.lines;
      usable = result.usable;
      renderFindings();
      if (usable) {
        state.last_start = start;
        host.restart(start);
      }
      await saved;
    })();
    await checking;
    checking = null;
  }

  // Keeps the set in the browser, if this tab has the turn. The request starts
  // before this returns: called as the page goes away, it still lands.
  let saving = Promise.resolve();  // the last save, settled when it has landed (or failed)
  function save() {
    if (!EditTurn.holds || files === null) return Promise.resolve();
    dirty = false;
    saving = SetStore.save(files).then(() => { state.saved++; },
                                       (error) => showStatus(`not kept in the browser: ${error}`, false));
    return saving;
  }
  // Saves what changed; settles once everything asked for so far has landed.
  const flush = () => (dirty ? save() : saving);

  // Another tab took the turn: what was typed here is saved, nothing more.
  function lost() {
    SetStore.letGo();
    clearTimeout(timer);
    timer = null;
    state.turn = false;
    render();
  }

  // This tab takes the turn and edits the set as the browser keeps it now
  // (the other tab's last keystrokes, or nothing after its "start over").
  async function takeTurn(reload = true) {
    await EditTurn.takeOver();
    state.turn = EditTurn.holds;
    if (reload) await reloadKept();
  }

  async function reloadKept() {
    const fresh = await host.keptSet();
    files = fresh.files || host.editableSet();
    lines = fresh.lines;
    usable = fresh.usable;
    dirty = false;
    render();
    if (usable) host.restart(tabStart());
  }

  // ---- the panel
  function renderTurn() {
    const page = element('div', { className: 'page' });
    const take = element('button', { textContent: 'take over here' });
    take.dataset.action = 'take-over';
    take.addEventListener('click', () => { take.disabled = true; takeTurn().finally(() => { take.disabled = false; }); });
    page.append(element('div', { textContent: 'This set is being made in another tab of this browser. ' +
                                               'Editing here too would overwrite one tab\'s work with the other\'s, ' +
                                               'so this tab only shows the magazine.' }),
                element('div', { textContent: 'Take over to edit here: the other tab saves what it has and stops ' +
                                              'editing, and this tab goes on from there.' }),
                element('div', { className: 'actions row' }, take));
    page.dataset.turn = 'elsewhere';
    return page;
  }

  function renderTabs() {
    const nav = element('nav');
    for (const [id, label] of [['text1', 'text 1'], ['text2', 'text 2'], ['text3', 'text 3'],
                               ['files', 'pictures, song'], ['publish', 'publish']]) {
      const button = element('button', { textContent: label, className: tab === id ? 'on' : '' });
      button.dataset.tab = id;
      button.setAttribute('aria-pressed', String(tab === id));
      button.addEventListener('click', () => { tab = id; render(); });
      nav.append(button);
    }
    const close = element('button', { textContent: '×', title: 'Close the panel' });
    close.setAttribute('aria-label', 'Close the panel');
    close.style.flex = '0 0 44px';
    close.addEventListener('click', () => show(false));
    nav.append(close);
    return nav;
  }

  function renderText(n) {
    const name = `text${n}.txt`;
    const page = element('div', { className: 'page' });
    const gutter = element('pre', { className: 'gutter' });
    // A set given in the raw form holds the text as its block: shown as the
    // export has it, and kept as typed from the first change on.
    const held = files.get(name) || (otherForms(name).length ? host.exportSet(false).get(name) : null);
    const area = element('textarea', { spellcheck: false, wrap: 'off', value: decoder.decode(held || new Uint8Array()) });
    area.setAttribute('aria-label', `text ${n}`);
    area.dataset.text = n;
    const updateGutter = () => {
      const marks = new Map();
      for (const line of lines) {
        const m = new RegExp(`^${name.replace('.', '\\.')}:line (\\d+)[^:]*: (error|warning)`).exec(line);
        if (m && marks.get(+m[1]) !== 'error') marks.set(+m[1], m[2]);
      }
      gutter.replaceChildren();
      const count = area.value.split('\n').length;
      for (let i = 1; i <= count; i++) {
        const kind = marks.get(i);
        gutter.append(kind ? element('span', { className: kind, textContent: `●${i}\n`,
                                               title: lines.filter((l) => l.startsWith(`${name}:line ${i},`) ||
                                                                          l.startsWith(`${name}:line ${i}:`)).join('\n') })
          : `${i}\n`);
      }
      gutter.scrollTop = area.scrollTop;
    };
    area.addEventListener('scroll', () => { gutter.scrollTop = area.scrollTop; });
    area.addEventListener('input', () => {
      for (const other of otherForms(name)) files.delete(other);
      files.set(name, encoder.encode(area.value));
      updateGutter();
      changed({ screen: 'text', text: n });
    });
    renderText.updateGutter = updateGutter;
    updateGutter();
    const editor = element('div', { className: 'editor' }, gutter, area);
    const guide = element('small', { textContent: `The line at column ${kTextColumns} is where the reader wraps; ` +
                                                  'long lines wrap at spaces.' });
    guide.style.color = '#666';

    // Colours 0..7 and the tint, in the VGA's 6-bit steps.
    const colours = triples(iniGet(`text${n}`, 'colours'));
    const tint = triples(iniGet(`text${n}`, 'tint'))[0] || [0, 0, 0];
    const row = element('div', { className: 'row' });
    const swatch = (rgb, label, set) => {
      const input = element('input', { type: 'color', value: toHex(rgb), title: `${label}: ${rgb.join(',')} (0..63)` });
      const caption = element('span', { textContent: rgb.join(',') });
      input.addEventListener('input', () => {
        const six = fromHex(input.value);
        input.value = toHex(six);  // what the VGA can show
        caption.textContent = six.join(',');
        set(six);
        changed({ screen: 'text', text: n });
      });
      input.setAttribute('aria-label', label);
      return element('label', { className: 'swatch' }, input, caption);
    };
    colours.forEach((rgb, i) => row.append(swatch(rgb, i === 0 ? 'text colour' : `colour ${i}`, (six) => {
      colours[i] = six;
      iniSet(`text${n}`, 'colours', ' ' + colours.map((c) => c.join(',')).join('  '));
    })));
    row.append(swatch(tint, 'tint', (six) => iniSet(`text${n}`, 'tint', six.join(','))));
    page.append(editor, guide, element('div', { textContent: 'colours (0 is the text) and the glass band\'s tint' }), row,
                musicPosition(`text${n}`, `music position of text ${n}`, { screen: 'text', text: n }));
    return page;
  }

  // The files of the set that hold the asset `editable` in another form.
  const otherForms = (editable) => [...files.keys()].filter((n) => n !== editable && host.editableName(n) === editable);

  // The DOS code page the texts and the font's characters are written in
  // ([font] code_page): the editors take any letters, the checker turns them
  // into bytes of this page.
  const pickedPage = () => (iniGet('font', 'code_page') || '437').replace(/^cp\s*/i, '');
  function codePage() {
    const select = element('select', {},
                           ...['437', '737', '850', '852', '866'].map((n) => element('option', { value: n, textContent: n })));
    select.value = pickedPage();
    select.setAttribute('aria-label', 'code page');
    select.addEventListener('change', () => {
      iniSet('font', 'code_page', select.value);
      changed(textStart());
    });
    return element('label', { className: 'row' }, 'code page of the texts and the font\'s characters ', select);
  }

  // [font] characters: the character each glyph of the font draws, in order,
  // with what the check says of them beside the editor.
  function fontCharacters() {
    const held = iniGet('font', 'characters') || '';
    const input = element('input', { type: 'text', spellcheck: false, className: 'characters',
                                     value: /^".*"$/.test(held) ? held.slice(1, -1) : held });
    input.setAttribute('aria-label', 'the font\'s characters');
    input.dataset.action = 'characters';
    const count = element('small');
    const said = element('div', { className: 'result' });
    said.dataset.findings = 'font';
    const counted = () => {
      count.textContent = `${[...input.value].length} of ${kFontGlyphs}: the character each glyph draws, ` +
                          'glyph 0 first, left to right and row by row';
    };
    input.addEventListener('input', () => {
      iniSet('font', 'characters', `"${input.value}"`);
      counted();
      changed(textStart());
    });
    const offer = element('div', { className: 'offer', hidden: true });
    offer.dataset.offer = 'font';
    const refresh = () => {
      counted();
      said.replaceChildren(...lines.filter((line) => kFontFinding.test(line)).map((line) =>
        element('div', { className: / error: /.test(line) ? 'error' : 'warning', textContent: line })));
      renderOffer(offer);
    };
    refresh();
    return { refresh, nodes: [element('label', { className: 'column' }, 'the font\'s characters', input, count), said, offer] };
  }

  // When the font's characters are not all in the picked code page: the way
  // on. The fonts that come with the page whose characters are all in it
  // (the magazine's own, the example sets'), each taken with its characters
  // at one touch; else how to make one.
  const sheetUrls = new Map();  // the offered fonts' pictures, made once
  const fontLacksPage = () => lines.some((line) => kLacksFinding.test(line));
  function renderOffer(box) {
    const page = pickedPage();
    const was = box.hidden;
    box.replaceChildren();
    box.hidden = !fontLacksPage();
    if (box.hidden) return;
    if (was) requestAnimationFrame(() => box.scrollIntoView({ block: 'nearest' }));
    const fonts = ExampleFonts.forPage(page);
    box.append(element('div', { textContent: `The font's characters are not all in code page ${page}, so the ` +
                                             'magazine cannot take them (the finding above).' }));
    for (const font of fonts) {
      const called = font.name ? `the ${font.name} font` : 'the magazine\'s own font';
      if (!sheetUrls.has(font.name)) sheetUrls.set(font.name, URL.createObjectURL(new Blob([font.font], { type: 'image/png' })));
      const picture = element('img', { src: sheetUrls.get(font.name), alt: `${called}'s glyphs: ${font.characters}` });
      const take = element('button', { textContent: `use ${called}` });
      take.dataset.action = 'use-font';
      take.dataset.page = page;
      take.addEventListener('click', () => {
        for (const other of otherForms('font.png')) files.delete(other);
        files.set('font.png', font.font);
        iniSet('font', 'characters', `"${font.characters}"`);
        changed(textStart());
        render();
      });
      box.append(element('div', { textContent: (font.name ? `A font for code page ${page} comes with the page, ` +
                                                             `from the example set ${font.name}: it draws these ` +
                                                             `${kFontGlyphs} characters in the magazine's style. `
                                                 : `The magazine's own font draws these ${kFontGlyphs} characters, ` +
                                                   `all in code page ${page}. `) +
                                               'It takes the place of the reader font and its characters; the ' +
                                               'texts stay as they are, for you to write in its letters.' }),
                 picture, element('div', { className: 'characters', textContent: font.characters }),
                 element('div', { className: 'actions row' }, take));
    }
    if (fonts.length === 0) {
      box.append(element('div', { textContent: `No font for code page ${page} comes with the page. Draw one with ` +
                                               'the font tool (make_font --compose puts the letters a page needs ' +
                                               'together in the magazine\'s style; docs/assets.md says how), drop ' +
                                               'it on the reader font\'s place and write its characters here; or ' +
                                               'pick the code page the finding names.' }));
    }
  }

  function musicPosition(section, label, start) {
    const input = element('input', { type: 'number', min: 0, max: 255, step: 1,
                                     value: iniGet(section, 'music_order') || '0' });
    input.setAttribute('aria-label', label);
    input.addEventListener('input', () => {
      if (!/^[0-9]+$/.test(input.value)) return;
      iniSet(section, 'music_order', input.value);
      changed(start);
    });
    return element('label', { className: 'row' }, label + ' (the song\'s order-list position) ', input);
  }

  function renderFiles() {
    const page = element('div', { className: 'page' });
    const places = element('div', { className: 'places' });
    for (const place of kPlaces) {
      const input = element('input', { type: 'file', hidden: true });
      const result = element('div', { className: 'result' });
      const have = files.has(place.editable) ? place.editable : files.has(place.raw) ? place.raw : 'the magazine\'s own';
      const box = element('label', { className: 'place' }, element('b', { textContent: place.label }),
                          element('small', { textContent: place.editable === place.raw ? place.raw
                            : `${place.editable} or ${place.raw}` }),
                          element('small', { textContent: `now: ${have}` }), result, input);
      box.dataset.place = place.editable;
      Keyboard.choosesFile(box, input, `${place.label}: choose a file; now ${have}`);
      const take = (file) => { if (file) arrive(place, file, result); };
      input.addEventListener('change', () => { take(input.files[0]); input.value = ''; });
      box.addEventListener('dragover', (event) => { event.preventDefault(); box.classList.add('over'); });
      box.addEventListener('dragleave', () => box.classList.remove('over'));
      box.addEventListener('drop', (event) => {
        event.preventDefault();
        box.classList.remove('over');
        take(event.dataTransfer.files[0]);
      });
      places.append(box);
    }
    page.append(element('div', { textContent: 'Drop a file on its place, or touch the place to choose one. ' +
                                               'PNG pictures as the export writes them, or the raw blocks.' }),
                places, musicPosition('picture', 'music position of the picture screen', { screen: 'picture' }),
                codePage());
    const characters = fontCharacters();
    page.append(...characters.nodes);
    renderFiles.refresh = characters.refresh;
    return page;
  }

  // A picture, the font or the song as it arrives: checked with the rest of
  // the set, taken only when it has no error of its own.
  async function arrive(place, file, result) {
    const name = /\.png$/i.test(file.name) || place.editable === place.raw ? place.editable : place.raw;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const candidate = new Map(files);
    candidate.delete(place.editable);
    candidate.delete(place.raw);
    candidate.set(name, bytes);
    if (checking) await checking;
    const check = await host.loadSet(SetSources.fromMap(candidate), 'the set being made', true);
    const own = check.lines.filter((line) => line.startsWith(name + ':'));
    const errors = own.filter((line) => / error: /.test(line));
    result.replaceChildren(...(errors.length ? errors : own).map((line) =>
      element('div', { className: / error: /.test(line) ? 'error' : 'warning', textContent: line })));
    if (errors.length) {
      result.prepend(element('div', { className: 'error', textContent: `${file.name} is not taken:` }));
      return;
    }
    result.prepend(element('div', { textContent: `${file.name}: checked, taken as ${name}` }));
    files = candidate;
    lines = check.lines;
    usable = check.usable;
    renderFindings();
    changed(place.start());
  }

  function renderPublish() {
    const page = element('div', { className: 'page' });
    const button = (label, work) => {
      const b = element('button', { textContent: label });
      b.addEventListener('click', async () => {
        b.disabled = true;
        try {
          await work();
        } catch (error) {
          showStatus(`${label}: ${error.message || error}`, false);
        } finally {
          b.disabled = false;
        }
      });
      return b;
    };
    const confirmBox = element('div', { className: 'confirm', hidden: true },
                               element('div', { textContent: 'Start over from the magazine\'s own set? ' +
                                                            'Everything made here is dropped from the browser.' }));
    const yes = button('start over', async () => {
      clearTimeout(timer);
      timer = null;
      dirty = false;
      await SetStore.clear();
      files = await host.useOwnSet();
      lines = [];
      usable = true;
      confirmBox.hidden = true;
      render();
      host.restart({ screen: 'title' });
    });
    yes.dataset.action = 'start-over-yes';
    const no = element('button', { textContent: 'keep it' });
    no.addEventListener('click', () => { confirmBox.hidden = true; });
    confirmBox.append(element('div', { className: 'actions row' }, yes, no));
    const setButton = button('download the set (.zip)', async () => ZipWrite.download(await setZip(), 'glassmag-set.zip'));
    setButton.dataset.action = 'download-set';
    const siteButton = button('download the site (.zip)', async () => ZipWrite.download(await siteZip(), 'glassmag-site.zip'));
    siteButton.dataset.action = 'download-site';
    const over = element('button', { textContent: 'start over…' });
    over.dataset.action = 'start-over';
    over.addEventListener('click', () => { confirmBox.hidden = false; });
    page.append(
      element('div', { textContent: 'The set: every file in the form to edit. Unzip it and run it natively with ' +
                                    'glassmag --assets glassmag-set, or drop the .zip here again.' }),
      element('div', { className: 'actions row' }, setButton),
      element('div', { textContent: 'The site: this page with the set inside. Unzip it and put the files on any ' +
                                    'static web server (see the README).' }),
      element('div', { className: 'actions row' }, siteButton),
      element('div', { className: 'actions row' }, over), confirmBox);
    return page;
  }

  const kSetFolder = 'glassmag-set/';
  const setZip = () => ZipWrite.make([...files].sort().map(([name, data]) => [kSetFolder + name, data]));

  // index.html with the set named in it, the script, the wasm and the set.
  // The page's tag is in its head, before any script: the scripts (this
  // one among them) hold the same words as text, which must stay as they are.
  async function siteZip() {
    const site = await host.siteFiles();
    const scripts = site.page.indexOf('<script');
    let head = scripts < 0 ? site.page : site.page.slice(0, scripts);
    const body = site.page.slice(head.length);
    if (!head.includes('</title>')) throw new Error('this page has no title to put the set\'s tag after');
    head = head.replace(/\n?<meta name="glassmag-assets"[^>]*>/g, '');
    head = head.replace('</title>', '</title>\n<meta name="glassmag-assets" content="assets.zip">');
    const page = head + body;
    const files = [['index.html', encoder.encode(page)], ['glassmag.js', site.script],
                   ['glassmag.wasm', site.wasm], ['assets.zip', await setZip()]];
    return ZipWrite.make([...files, ...(await Offline.siteFiles(files.map(([, data]) => data)))]);
  }

  const findingsBox = element('div', { id: 'findings', tabIndex: 0 });
  findingsBox.setAttribute('role', 'region');
  findingsBox.setAttribute('aria-label', 'What the check found');
  function showStatus(text, good) {
    findingsBox.prepend(element('div', { className: 'status' + (good ? '' : ' bad'), textContent: text }));
  }
  function renderFindings() {
    findingsBox.replaceChildren();
    if (notice) renderNotice();
    const errors = lines.filter((line) => / error: /.test(line)).length;
    showStatus(usable ? 'the magazine runs this set' : `${errors} error${errors === 1 ? '' : 's'}: ` +
                                                       'the magazine runs the last set without errors', usable);
    if (tab !== 'files' && fontLacksPage()) {  // the way on is where the code page is picked
      const way = element('div', { className: 'status bad', textContent: `The font cannot speak code page ` +
                                   `${pickedPage()}: the "pictures, song" tab offers a way on.` });
      way.dataset.action = 'see-font-offer';
      way.addEventListener('click', () => { tab = 'files'; render(); });
      Keyboard.activates(way);
      findingsBox.append(way);
    }
    for (const line of lines) {
      if (/ note: /.test(line)) continue;
      const kind = / (error|warning): /.exec(line);
      const row = element('div', { className: kind ? kind[1] : '', textContent: line });
      const at = /^text([123])\.txt:line (\d+)/.exec(line);
      if (at) {
        row.dataset.line = at[2];
        row.addEventListener('click', () => { tab = `text${at[1]}`; render(); selectLine(+at[2]); });
        Keyboard.activates(row);
      }
      findingsBox.append(row);
    }
    if (renderText.updateGutter && panel.querySelector('textarea')) renderText.updateGutter();
    if (renderFiles.refresh) renderFiles.refresh();
  }

  // What the check of a set dropped or chosen on the page found.
  function renderNotice() {
    const errors = notice.lines.filter((line) => / error: /.test(line)).length;
    findingsBox.append(element('div', {
      className: 'status' + (notice.usable ? '' : ' bad'),
      textContent: notice.usable ? `${notice.origin}: the magazine now runs this set; it is the set being made.`
        : `${notice.origin}: this set cannot be used (${errors} error${errors === 1 ? '' : 's'}); ` +
          'the magazine goes on as before.',
    }));
    if (notice.usable) return;  // its findings are the set's own, listed below
    for (const line of notice.lines) {
      const kind = / (error|warning|note): /.exec(line);
      findingsBox.append(element('div', { className: kind ? kind[1] : '', textContent: line }));
    }
  }

  function selectLine(number) {
    const area = panel.querySelector('textarea');
    const all = area.value.split('\n');
    const from = all.slice(0, number - 1).reduce((sum, line) => sum + line.length + 1, 0);
    area.focus();
    area.setSelectionRange(from, from + (all[number - 1] || '').length);
    area.scrollTop = Math.max(0, (number - 4) * 18);
  }

  function render() {
    if (panel.hidden) return;
    renderText.updateGutter = null;
    renderFiles.refresh = null;
    if (!EditTurn.holds) {
      const nav = renderTabs();
      for (const button of nav.querySelectorAll('button[data-tab]')) button.hidden = true;
      findingsBox.replaceChildren();
      if (notice) renderNotice();
      panel.replaceChildren(nav, renderTurn(), findingsBox);
      return;
    }
    const page = tab === 'files' ? renderFiles() : tab === 'publish' ? renderPublish() : renderText(textNumber());
    panel.replaceChildren(renderTabs(), page, findingsBox);
    renderFindings();
  }

  function show(open) {
    if (open && files === null) files = host.editableSet();
    if (!open) Keyboard.leavePanel(panel, toggle);
    panel.hidden = !open;
    toggle.textContent = open ? 'close' : 'make';
    render();
    host.layout();
  }

  return {
    async init(given) {
      host = given;
      window.glassmag.make = state;
      if (given.files) {
        files = given.files;
        lines = given.lines || [];
        usable = !lines.some((line) => / error: /.test(line));
      }
      state.turn = EditTurn.holds;  // taken before the kept set was read (index.html)
      EditTurn.hooks = { flush, lost };
      // What was typed in the last moments is kept as the page goes away.
      addEventListener('pagehide', () => EditTurn.leave(flush()));
      addEventListener('pageshow', async (event) => {
        if (!event.persisted) return;
        state.turn = await EditTurn.rejoin();
        if (state.turn) await reloadKept();  // the set may have changed meanwhile
        else render();
      });
      document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') flush(); });
      toggle.addEventListener('click', (event) => {
        event.currentTarget.blur();
        show(panel.hidden);
        Keyboard.enterPanel(event, panel, toggle);
      });
      if (new URLSearchParams(location.search).has('make')) show(true);
    },
    // A set dropped or chosen on the page: when usable, this tab takes the
    // turn and the set becomes the set being made. Either way the panel says
    // what its check found.
    async dropped(origin, result) {
      notice = { origin, lines: result.lines, usable: result.usable };
      if (result.usable) {
        if (!EditTurn.holds) await takeTurn(false);
        files = host.editableSet(result.files);
        lines = result.lines;
        usable = true;
        if (EditTurn.holds) SetStore.note(files);
        save();
      }
      if (panel.hidden) show(true);
      else render();
    },
    flush,
    get files() { return files; },
  };
})();
