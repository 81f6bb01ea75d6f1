// The text view's paragraphs (web/text_view.js): the reader's 64-column
// lines joined back into the paragraphs of the text file they came from.
// Usage: node text_view_test.js
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const code = fs.readFileSync(path.join(__dirname, '../../web/text_view.js'), 'utf8');
const TextView = vm.runInThisContext(code + '\nTextView;');

const long = 'a'.repeat(60);
const cases = [
  ['a wrapped paragraph is one', [long + ' bb', 'cc dd'], [long + ' bb cc dd']],
  ['a line the file broke itself stays apart', ['the sound card.', 'a magazine you run', 'on.'],
   ['the sound card.', 'a magazine you run', 'on.']],
  ['a blank line ends a paragraph', [long + ' bb', '', 'cc'], [long + ' bb', 'cc']],
  ['a short line alone after a sentence is a heading', [long + ' did.', 'how to read it', '', 'text'],
   [long + ' did.', '# how to read it', 'text']],
  ['so is one at the start', ['talviyo     kuura', '', 'kello on'], ['# talviyo     kuura', 'kello on']],
  ['a short line that ends a sentence is not', ['one.', 'it ends here.', ''], ['one.', 'it ends here.']],
  ['indented lines keep their place and spaces', ['   1   this editorial', '   2   how pages are drawn'],
   ['   1   this editorial', '   2   how pages are drawn']],
  ['an indented line does not join the paragraph before', [long + ' bb', '   list'], [long + ' bb', '   list']],
  ['nothing but blank lines', ['', '', ''], []],
];
let failed = 0;
for (const [name, lines, expected] of cases) {
  const got = TextView.paragraphs(lines).map((p) => (p.heading ? '# ' : '') + p.text);
  const ok = JSON.stringify(got) === JSON.stringify(expected);
  console.log(`${ok ? 'ok  ' : 'FAIL'}  ${name}${ok ? '' : `: ${JSON.stringify(got)}`}`);
  if (!ok) failed++;
}
process.exit(failed ? 1 : 0);
