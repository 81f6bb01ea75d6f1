// Fonts that come with the page: the magazine's own and the font sheet of
// each example set (examples/NAME/font.png), each with its characters and
// the code pages that hold them all. web/build.sh puts them in, so that a
// maker who picks a code page the current font cannot speak is offered one
// that can (and the way back), on any static site and offline alike.
'use strict';

const ExampleFonts = (() => {
  // { name ('' for the magazine's own), pages, characters, png (base64) }; web/build.sh fills it.
  const kFonts = [/* example fonts */];

  const bytes = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const decoded = new Map();  // each font's PNG bytes, decoded at its first offer

  return {
    // The fonts whose characters are all in code page `page` ("866"):
    // { name, characters, font } with the font sheet's PNG bytes.
    forPage: (page) => kFonts.filter((f) => f.pages.includes(String(page))).map((f) => {
      if (!decoded.has(f)) decoded.set(f, { name: f.name, characters: f.characters, font: bytes(f.png) });
      return decoded.get(f);
    }),
  };
})();
