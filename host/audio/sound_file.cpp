/*
 * Picks a writer for rendered 16-bit stereo by the path: "-", a .wav name, or an extension-less
 * FIFO or character device go to the WAV writer; the other known extensions go through libsndfile,
 * loaded only when needed. libsndfile reaches the disk through virtual I/O callbacks that hand
 * every length, seek, read, write and tell to a files::OutputFile, so the result is committed or
 * abandoned by that class's rules. Close commits only after sf_close succeeds.
 */
#include "host/audio/sound_file.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "files/output_file.h"
#include "host/audio/internal/sound_libraries.h"

namespace glassmag::host {
namespace {

constexpr int kChannels = 2;

// Lower-cased text after the last dot, empty when there is none or it lies in a directory:
// "a.d/song" gives "", "Song.FLAC" gives "flac".
std::string Extension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A FIFO or device (/dev/null, a pipe) needs no extension: it gets WAV, as
// standard output does.
bool IsStream(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

// libsndfile writes through these into the output file, so that its bytes
// take the same way as every other output's.
files::OutputFile& Out(void* user) { return *static_cast<files::OutputFile*>(user); }

sf_count_t VioLength(void* user) { return static_cast<sf_count_t>(Out(user).Size()); }

// SEEK_END counts from the output's size; a seek to where it already is succeeds without touching
// the output, so it answers on an unseekable one too, and any other move there, or below zero,
// fails with -1.
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
  files::OutputFile& out = Out(user);
  const auto here = static_cast<sf_count_t>(out.Position());
  const sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? here + offset : VioLength(user) + offset;
  if (to == here) return here;
  if (to < 0 || !out.Seekable() || !out.Seek(static_cast<std::uint64_t>(to)).empty()) return -1;
  return to;
}

sf_count_t VioRead(void* data, sf_count_t count, void* user) {
  const long got = Out(user).Read({static_cast<std::uint8_t*>(data), static_cast<std::size_t>(count)});
  // A negative count from the output reads as nothing.
  return got < 0 ? 0 : got;
}

sf_count_t VioWrite(const void* data, sf_count_t count, void* user) {
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(count));
  // All or nothing: the full count on success, 0 on any failure.
  return Out(user).Write(bytes).empty() ? count : 0;
}

sf_count_t VioTell(void* user) { return static_cast<sf_count_t>(Out(user).Position()); }

class SndFile : public SoundFile {
 public:
  SndFile(const SndfileLibrary& sf, std::uint32_t rate_hz) : sf_(sf), rate_hz_(rate_hz) {}
  ~SndFile() override {
    if (file_ != nullptr) sf_.sf_close(file_);
  }
  std::string Open(const std::string& path, SF_INFO& info) {
    if (std::string error = out_.Open(path); !error.empty()) return error;
    SF_VIRTUAL_IO io{VioLength, VioSeek, VioRead, VioWrite, VioTell};
    // Kept for SetTags, which only tags FLAC and Ogg.
    format_ = info.format;
    file_ = sf_.sf_open_virtual(&io, SFM_WRITE, &info, &out_);
    // With a null handle, sf_strerror reports why the last open failed.
    if (file_ == nullptr) return path + ": " + sf_.sf_strerror(nullptr);
    return {};
  }
  std::string Write(std::span<const std::int16_t> samples) override {
    // An odd trailing sample is dropped; frames_ grows only by writes libsndfile took whole, for
    // Seconds.
    const auto frames = static_cast<sf_count_t>(samples.size() / kChannels);
    if (sf_.sf_writef_short(file_, samples.data(), frames) != frames) return Failed();
    frames_ += static_cast<std::uint64_t>(frames);
    return {};
  }
  std::string Close() override {
    const int result = sf_.sf_close(file_);
    file_ = nullptr;
    // sf_close writes libsndfile's last bytes through VioWrite, so the output is committed only
    // after it succeeds; any failure abandons it.
    std::string error = result == 0 ? out_.Commit() : Failed();
    if (!error.empty()) out_.Abandon();
    return error;
  }
  void Abandon() override { out_.Abandon(); }
  // 441,000 frames at 44,100 Hz give 10 seconds.
  double Seconds() const override { return static_cast<double>(frames_) / rate_hz_; }
  void SetTags(const SoundTags& tags) override {
    const int major = format_ & SF_FORMAT_TYPEMASK;
    if (file_ == nullptr || (major != SF_FORMAT_FLAC && major != SF_FORMAT_OGG)) return;
    // A tag the library will not take costs the file nothing: it is left out.
    if (!tags.title.empty()) sf_.sf_set_string(file_, SF_STR_TITLE, tags.title.c_str());
    if (!tags.comment.empty()) sf_.sf_set_string(file_, SF_STR_COMMENT, tags.comment.c_str());
    sf_.sf_set_string(file_, SF_STR_SOFTWARE, "glassmag-player");
  }

 private:
  // The output's own words when it failed (a full disk), else the library's.
  std::string Failed() { return out_.error().empty() ? out_.path() + ": " + sf_.sf_strerror(file_) : out_.error(); }

  const SndfileLibrary& sf_;
  files::OutputFile out_;
  SNDFILE* file_ = nullptr;
  int format_ = 0;
  std::uint32_t rate_hz_;
  std::uint64_t frames_ = 0;
};

// libsndfile's form for the extension, or 0.
int FormatOf(const std::string& ext) {
  if (ext == "rf64") return SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
  if (ext == "w64") return SF_FORMAT_W64 | SF_FORMAT_PCM_16;
  if (ext == "flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  if (ext == "ogg" || ext == "oga") return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  if (ext == "aiff" || ext == "aif") return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
  return 0;
}

}  // namespace

std::unique_ptr<SoundFile> OpenSoundFile(const std::string& path, std::uint32_t rate_hz, std::string& error,
                                         std::uint64_t wav_limit_bytes) {
  const std::string ext = Extension(path);
  // An extension-less path that is not an existing FIFO or device falls to FormatOf, which refuses
  // it.
  if (path == "-" || ext == "wav" || (ext.empty() && IsStream(path))) {
    return OpenWavFile(path, rate_hz, error, wav_limit_bytes);
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate_hz);
  info.channels = kChannels;
  info.format = FormatOf(ext);
  if (info.format == 0) {
    error = path +
            ": the extension does not say a format we write (use .wav, .flac, .ogg, .w64, .rf64 or .aiff, "
            "or - for WAV on standard output; a FIFO or device takes WAV)";
    return nullptr;
  }
  std::string missing;
  // Loaded only after the extension is known to need it.
  const SndfileLibrary* sf = LoadSndfileLibrary(missing);
  if (sf == nullptr) {
    error = path + ": " + missing;
    return nullptr;
  }
  // Checks that this libsndfile can write the chosen container and encoding with two channels at
  // this rate.
  if (!sf->sf_format_check(&info)) {
    error = path + ": this machine's libsndfile cannot write ." + ext + " files";
    return nullptr;
  }
  auto file = std::make_unique<SndFile>(*sf, rate_hz);
  error = file->Open(path, info);
  if (!error.empty()) return nullptr;
  return file;
}

}  // namespace glassmag::host
