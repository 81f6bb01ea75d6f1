// libsndfile and libsoxr, opened the first time a file or a rate needs them.
// Linked to the player they were loaded at every start with their own
// dependencies (FLAC, Vorbis, Opus, Ogg, mpg123, LAME, OpenMP): about a
// millisecond of the dynamic loader's time in every run, most of what a short
// render to WAV costs over xmp's, though WAV goes through our own writer and
// the usual rates through our own filter. The headers are used at build time
// for the types; the functions are looked up by name.
#pragma once

#include <sndfile.h>
#include <soxr.h>

#include <string>

namespace glassmag::host {

// One function a line (the formatter would run them together).
// clang-format off
#define GLASSMAG_SNDFILE_FUNCTIONS(X) \
  X(sf_open_virtual) \
  X(sf_close) \
  X(sf_strerror) \
  X(sf_writef_short) \
  X(sf_set_string) \
  X(sf_format_check)
#define GLASSMAG_SOXR_FUNCTIONS(X) \
  X(soxr_create) \
  X(soxr_delete) \
  X(soxr_process) \
  X(soxr_io_spec) \
  X(soxr_quality_spec) \
  X(soxr_runtime_spec)
// clang-format on

#define GLASSMAG_SOUND_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
struct SndfileLibrary {
  GLASSMAG_SNDFILE_FUNCTIONS(GLASSMAG_SOUND_LIBRARY_MEMBER)
};
struct SoxrLibrary {
  GLASSMAG_SOXR_FUNCTIONS(GLASSMAG_SOUND_LIBRARY_MEMBER)
};
#undef GLASSMAG_SOUND_LIBRARY_MEMBER

// The libraries' file names (their ABI versions, the ones built against).
inline constexpr const char* kSndfileLibraryFile = "libsndfile.so.1";
inline constexpr const char* kSoxrLibraryFile = "libsoxr.so.0";

// Each opens its library once; later calls give the same answer. Null when
// it cannot be opened or lacks a function, with `error` saying what is
// missing, what needed it and which package brings it.
const SndfileLibrary* LoadSndfileLibrary(std::string& error);
const SoxrLibrary* LoadSoxrLibrary(std::string& error);

}  // namespace glassmag::host
