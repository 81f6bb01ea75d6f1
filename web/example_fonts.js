// Fonts for other alphabets that come with the page: the font sheet of each
// example set (examples/NAME/font.png) with the code page and the characters
// its magazine.ini gives it. web/build.sh puts them in, so that a maker who
// picks a code page the current font cannot speak is offered one that can,
// on a site without a server of its own and offline alike.
'use strict';

const ExampleFonts = (() => {
  // { name, page, characters, png } with png in base64; web/build.sh fills it.
  const kFonts = [/* example fonts */];

  const bytes = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));

  return {
    // The fonts written in code page `page` ("866"): { name, page, characters, font }.
    forPage: (page) => kFonts.filter((f) => f.page === String(page))
      .map((f) => ({ name: f.name, page: f.page, characters: f.characters, font: bytes(f.png) })),
    pages: () => [...new Set(kFonts.map((f) => f.page))].sort(),
  };
})();
