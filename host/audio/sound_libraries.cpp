/*
 * Loads libsndfile and libsoxr at run time on first use: each loader opens its file with dlopen
 * and looks up every listed function with dlsym into a table, once per run, keeping the error text
 * of the first failure for every later call.
 */
#include <dlfcn.h>

#include "host/audio/internal/sound_libraries.h"

namespace glassmag::host {
namespace {

// Empty when `handle` is open and has every function, else why not.
std::string OpenLibrary(const char* file, const char* needs, void*& handle) {
  // RTLD_NOW resolves every symbol at open; RTLD_LOCAL keeps them out of the symbols later
  // libraries see.
  handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle != nullptr) return {};
  const char* why = dlerror();
  return std::string(needs) + " needs " + file + ", which cannot be opened" +
         (why != nullptr ? std::string(" (") + why + ")" : std::string());
}

template <typename Function>
bool Find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

// The library's functions, found once for the whole run: `find_all` looks
// each one up in the opened handle and names the first one missing.
template <typename Functions, typename FindAll>
const Functions* LoadOnce(const char* file, const char* need, FindAll find_all, std::string& error) {
  struct Loaded {
    Functions functions;
    std::string error;
  };
  // Each instantiation, one per loader's lambda, has its own static, initialized once by the first
  // call even under concurrent calls; the arguments of later calls are ignored.
  static const Loaded loaded = [&] {
    Loaded l;
    void* handle = nullptr;
    l.error = OpenLibrary(file, need, handle);
    if (l.error.empty()) l.error = find_all(handle, l.functions);
    return l;
  }();
  error = loaded.error;
  return loaded.error.empty() ? &loaded.functions : nullptr;
}

}  // namespace

// Expands, for each listed function, to a lookup that returns at the first one missing with the
// file's name and the function's.
#define GLASSMAG_SOUND_LIBRARY_FIND(name) \
  if (!Find(handle, #name, f.name)) return std::string(file) + " lacks " #name;

const SndfileLibrary* LoadSndfileLibrary(std::string& error) {
  const char* file = kSndfileLibraryFile;
  return LoadOnce<SndfileLibrary>(
      file, "writing FLAC, Ogg, W64, RF64 or AIFF (package libsndfile1)",
      [file](void* handle, SndfileLibrary& f) {
        GLASSMAG_SNDFILE_FUNCTIONS(GLASSMAG_SOUND_LIBRARY_FIND)
        return std::string();
      },
      error);
}

const SoxrLibrary* LoadSoxrLibrary(std::string& error) {
  const char* file = kSoxrLibraryFile;
  return LoadOnce<SoxrLibrary>(
      file, "resampling to a rate our own filter does not take (package libsoxr0)",
      [file](void* handle, SoxrLibrary& f) {
        GLASSMAG_SOXR_FUNCTIONS(GLASSMAG_SOUND_LIBRARY_FIND)
        return std::string();
      },
      error);
}

#undef GLASSMAG_SOUND_LIBRARY_FIND

}  // namespace glassmag::host
