// The page's side of the calls the run makes (see web_main.cpp). The page
// sets Module.glassmagPage = {present, audio, waitFrame} before a run.
mergeInto(LibraryManager.library, {
  // The frame stays in the module's memory: the page draws from a view of it.
  glassmag_page_present: function (rgba, width, height, left, top, right, bottom) {
    Module.glassmagPage.present(HEAPU8.buffer, rgba, width, height, left, top, right, bottom);
  },
  glassmag_page_audio: function (samples, frames, rate) {
    Module.glassmagPage.audio(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * 2), rate);
  },
  glassmag_page_wait_frame__deps: ['$Asyncify'],
  glassmag_page_wait_frame: function (emulatedMs) {
    // The page may go on at once (no suspension then) or later, by calling
    // wakeUp itself or through the promise it returns.
    return Asyncify.handleSleep(function (wakeUp) {
      const next = Module.glassmagPage.waitFrame(emulatedMs, wakeUp);
      if (next) next.then(wakeUp);
    });
  },
});
