// SDL for the audio device is opened at run time: the installed SDL 2 gives
// every function the audio output calls, and a missing or wrong library is
// refused in words that name the file and what it lacks.
#include "host/audio/sdl_audio_library.h"

#include <gtest/gtest.h>

#include <string>

namespace glassmag::host {
namespace {

TEST(SdlAudioLibrary, OpensSdlAndRefusesMissingOrWrongLibraries) {
  struct Case {
    const char* file;
    std::string error;  // expected start of the message; empty: it opens
  };
  const Case cases[] = {
      {kSdlLibraryFile, ""},
      {"libglassmag-no-such-sdl.so.0",
       "playing to the audio device needs SDL 2's libglassmag-no-such-sdl.so.0, which cannot be opened ("},
      // a library that opens but is not SDL
      {"libm.so.6", "playing to the audio device needs SDL 2's libm.so.6 with SDL_InitSubSystem, which it lacks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SdlAudioLibrary sdl;
    const std::string error = OpenSdlAudioLibrary(c.file, sdl);
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(error, "");
#define GLASSMAG_SDL_FOUND(name) EXPECT_NE(sdl.name, nullptr) << #name;
    GLASSMAG_SDL_AUDIO_FUNCTIONS(GLASSMAG_SDL_FOUND)
#undef GLASSMAG_SDL_FOUND
  }
}

}  // namespace
}  // namespace glassmag::host
