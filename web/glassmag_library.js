// The page's side of the calls the run makes (see web_main.cpp). The page
// sets Module.glassmagPage = {present, audio, waitFrame} before a run.
mergeInto(LibraryManager.library, {
  glassmag_page_present: function (rgba, width, height) {
    Module.glassmagPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  glassmag_page_audio: function (samples, frames, rate) {
    Module.glassmagPage.audio(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * 2), rate);
  },
  glassmag_page_wait_frame__deps: ['$Asyncify'],
  glassmag_page_wait_frame: function (emulatedMs) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.glassmagPage.waitFrame(emulatedMs).then(wakeUp);
    });
  },
});
