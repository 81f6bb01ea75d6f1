'use strict';
// Keyboard reach for what a pointer does on the page: a place to drop a
// file also opens the file chooser, a clickable line is a button, and a
// panel opened from the keyboard takes the focus (from the pointer it
// leaves the keys to the magazine).
const Keyboard = (() => {
  const kActivateKeys = ['Enter', ' '];

  // `node` as a button whose Enter or space clicks `target`.
  function buttonFor(node, target) {
    node.tabIndex = 0;
    node.setAttribute('role', 'button');
    node.addEventListener('keydown', (event) => {
      if (!kActivateKeys.includes(event.key)) return;
      event.preventDefault();
      event.stopPropagation();
      target.click();
    });
  }

  function activates(node) {
    buttonFor(node, node);
  }

  // `node` (a drop place around the hidden file `input`) as a button that
  // opens the file chooser.
  function choosesFile(node, input, label) {
    buttonFor(node, input);
    node.setAttribute('aria-label', label);
  }

  // A click with no pointer behind it (event.detail 0) came from the keyboard.
  function enterPanel(event, panel, toggle) {
    if (event.detail !== 0 || panel.hidden) return;
    const first = panel.querySelector('button, [tabindex="0"], input, textarea');
    (first || toggle).focus();
  }

  // A panel about to close: the focus in it goes back to its toggle, not to
  // nowhere.
  function leavePanel(panel, toggle) {
    if (panel.contains(document.activeElement)) toggle.focus();
  }

  return { activates, choosesFile, enterPanel, leavePanel };
})();
