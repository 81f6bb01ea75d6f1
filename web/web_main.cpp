// The functions the page calls, and the page's functions the run calls
// (web/glassmag_library.js). One run at a time; the page starts the next
// when the magazine has ended.
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/asset_load.h"
#include "formats/catalogue.h"
#include "host/run/key_script.h"
#include "host/run/machine.h"
#include "platform/pc.h"
#include "web/page_assets.h"
#include "web/web_host.h"

extern "C" {
// Defined in web/glassmag_library.js.
// Draws rows [top, bottom) and columns [left, right) of the frame.
void glassmag_page_present(const std::uint8_t* rgba, int width, int height, int left, int top, int right, int bottom);
void glassmag_page_audio(const std::int16_t* interleaved_stereo, int frames, int rate_hz);
double glassmag_page_wait_frame(double emulated_ms);  // suspends the run
}

namespace {

using glassmag::web::PageLink;
using glassmag::web::WebHost;
using glassmag::web::WebRunConfig;

class JsPage : public PageLink {
 public:
  void Present(const std::uint8_t* rgba, int width, int height, const glassmag::host::Block& changed) override {
    glassmag_page_present(rgba, width, height, changed.left, changed.top, changed.right, changed.bottom);
  }
  void Audio(const std::int16_t* interleaved_stereo, std::size_t frames, std::uint32_t rate_hz) override {
    glassmag_page_audio(interleaved_stereo, static_cast<int>(frames), static_cast<int>(rate_hz));
  }
  double WaitFrame(double emulated_ms) override { return glassmag_page_wait_frame(emulated_ms); }
};

// The page's one session: what the next run is, and the run going on.
struct Session {
  WebRunConfig config;
  std::string message;
  JsPage page;
  glassmag::web::PageAssets assets;
  std::string report;
  std::string editable;  // glassmag_asset_editable's answer
  std::string said;      // the last text handed to the page's text layer or view
  std::vector<std::pair<std::string, glassmag::formats::Bytes>> exported;
  glassmag::platform::Pc* pc = nullptr;
  WebHost* host = nullptr;
  glassmag::host::Machine* machine = nullptr;  // read only, for the text layer
  const glassmag::formats::AssetSet* running = nullptr;
  double frames = 0;
};

Session& TheSession() {
  static Session session;
  return session;
}

}  // namespace

extern "C" {

// Sets up the next run. `keys` and `frame_limit` (> 0) make it a test run.
// Returns an empty string, or what is wrong with the arguments.
EMSCRIPTEN_KEEPALIVE const char* glassmag_configure(int year, int month, int day, int card, const char* keys,
                                                    double frame_limit) {
  Session& s = TheSession();
  s.message.clear();
  s.config = WebRunConfig{};
  if (!glassmag::platform::MakeDate(year, month, day, s.config.date)) {
    s.message = "date " + std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day) +
                ": not a date DOS knows (1980-01-01 to 2099-12-31)";
    return s.message.c_str();
  }
  s.config.card = card != 0;
  if (frame_limit > 0) {
    s.config.paced = false;
    s.config.frame_limit = static_cast<std::uint64_t>(frame_limit);
    glassmag::host::KeyScriptResult script = glassmag::host::ParseKeyScript(keys != nullptr ? keys : "");
    if (!script.error.empty()) {
      s.message = script.error;
      return s.message.c_str();
    }
    s.config.keys = std::move(script.events);
  }
  return s.message.c_str();
}

// Makes the next paced run start at a screen, as glassmag --watch does: 0 the
// title, 1 text `text` (1..3), 2 the picture screen; the way there runs
// unseen and unheard. Returns an empty string, or what is wrong.
EMSCRIPTEN_KEEPALIVE const char* glassmag_configure_screen(int kind, int text) {
  Session& s = TheSession();
  s.message.clear();
  using glassmag::host::ScreenKind;
  if (kind < 0 || kind > 2 || (kind == 1 && (text < 1 || text > 3))) {
    s.message = "no such screen: " + std::to_string(kind) + ", text " + std::to_string(text);
    return s.message.c_str();
  }
  const ScreenKind kinds[] = {ScreenKind::kTitle, ScreenKind::kText, ScreenKind::kPicture};
  s.config.start = glassmag::host::Screen{kinds[kind], kind == 1 ? text - 1 : 0};
  return s.message.c_str();
}

// Runs the magazine as configured until it ends, the frame limit is reached
// or the page stops it. Returns the program's exit code, or -1 when it did
// not end by itself. A test run shows its last frame before it returns.
EMSCRIPTEN_KEEPALIVE int glassmag_run() {
  Session& s = TheSession();
  // The run's own copy: a set given meanwhile is for the next run.
  const glassmag::formats::AssetSet assets = s.assets.Current();
  glassmag::host::Machine machine({.date = s.config.date, .card = s.config.card}, assets);
  glassmag::platform::Pc& pc = machine.pc();
  WebHost host(s.config, s.page);
  pc.SetHost(&host);
  s.pc = &pc;
  s.host = &host;
  s.machine = &machine;
  s.running = &assets;
  host.Start(pc);
  const glassmag::platform::RunResult result = machine.Run();
  if (!s.config.paced) host.Present(pc);
  s.frames = static_cast<double>(pc.Frames());
  s.pc = nullptr;
  s.host = nullptr;
  s.machine = nullptr;
  s.running = nullptr;
  return result.exited ? result.exit_code : -1;
}

// A key of the PC's keyboard by its USB usage (the page maps the browser's
// KeyboardEvent codes to them, as the window's scancodes are). Returns 0 for
// a key the PC does not have.
EMSCRIPTEN_KEEPALIVE int glassmag_key(int usage, int press) {
  Session& s = TheSession();
  const auto key = glassmag::platform::KeyByUsage(static_cast<std::uint32_t>(usage));
  if (!key) return 0;
  if (s.pc == nullptr) return 1;
  if (press != 0) {
    s.pc->keyboard().Press(*key);
  } else {
    s.pc->keyboard().Release(*key);
  }
  return 1;
}

// Ends a paced run at its next frame (a new asset set is to run).
EMSCRIPTEN_KEEPALIVE void glassmag_stop() {
  if (TheSession().host != nullptr) TheSession().host->RequestStop();
}

// ---- an own asset set: begin, add each file, finish; then runs use it.

// The largest size a file of that name may have; 0 for no file of a set.
EMSCRIPTEN_KEEPALIVE double glassmag_asset_limit(const char* name) {
  return static_cast<double>(glassmag::formats::FileLimit(name != nullptr ? name : ""));
}

// The editable file's name of the asset a file holds; "" for no file of a set.
EMSCRIPTEN_KEEPALIVE const char* glassmag_asset_editable(const char* name) {
  Session& s = TheSession();
  const glassmag::formats::CatalogueEntry* entry = glassmag::formats::FindByFile(name != nullptr ? name : "");
  s.editable = entry != nullptr ? entry->editable_file : "";
  return s.editable.c_str();
}

EMSCRIPTEN_KEEPALIVE void glassmag_assets_begin() { TheSession().assets.Begin(); }

// Room for the file's bytes, or 0 when it is not taken (the report says why).
// A negative size: the page refused the file and reported why itself.
EMSCRIPTEN_KEEPALIVE std::uint8_t* glassmag_assets_add(const char* name, double size) {
  if (size < 0) {
    TheSession().assets.Refuse(name != nullptr ? name : "");
    return nullptr;
  }
  return TheSession().assets.Add(name != nullptr ? name : "", static_cast<std::size_t>(size));
}

// Checks the set; 1 when the next runs use it, 0 when it has errors (the set
// before it stays).
EMSCRIPTEN_KEEPALIVE int glassmag_assets_finish() { return TheSession().assets.Finish() ? 1 : 0; }

// What the last check found, one finding a line.
EMSCRIPTEN_KEEPALIVE const char* glassmag_assets_report() {
  Session& s = TheSession();
  s.report = s.assets.ReportText();
  return s.report.c_str();
}

// The set the runs use as files: the editable form (PNG pictures, UTF-8
// texts, magazine.ini, song.s3m), or with `raw` the blocks. Returns how many
// files; glassmag_export_name/data/size give each.
EMSCRIPTEN_KEEPALIVE int glassmag_export(int raw) {
  Session& s = TheSession();
  s.exported.clear();
  for (auto& [name, data] : glassmag::formats::ExportAssetSet(s.assets.Current(), raw != 0)) {
    s.exported.emplace_back(name, std::move(data));
  }
  return static_cast<int>(s.exported.size());
}

EMSCRIPTEN_KEEPALIVE const char* glassmag_export_name(int index) {
  return TheSession().exported.at(static_cast<std::size_t>(index)).first.c_str();
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* glassmag_export_data(int index) {
  return TheSession().exported.at(static_cast<std::size_t>(index)).second.data();
}
EMSCRIPTEN_KEEPALIVE double glassmag_export_size(int index) {
  return static_cast<double>(TheSession().exported.at(static_cast<std::size_t>(index)).second.size());
}

// ---- for readers who do not see the page (web/text_layer.js, web/text_view.js)

// Text `index` (0..2) of the set the runs use, as the reader shows it: line k
// is bytes 64k.. of the block.
EMSCRIPTEN_KEEPALIVE const char* glassmag_text(int index) {
  Session& s = TheSession();
  if (index < 0 || index >= static_cast<int>(glassmag::formats::kTextCount)) return "";
  const glassmag::formats::AssetSet& set = s.assets.Current();
  s.said = glassmag::formats::ShownText(set.texts[static_cast<std::size_t>(index)], set.tables.charset,
                                        set.tables.code_page);
  return s.said.c_str();
}

// Its language tag ("" when the set gives none), and what the picture shows.
EMSCRIPTEN_KEEPALIVE const char* glassmag_text_language(int index) {
  Session& s = TheSession();
  if (index < 0 || index >= static_cast<int>(glassmag::formats::kTextCount)) return "";
  s.said = s.assets.Current().tables.languages[static_cast<std::size_t>(index)];
  return s.said.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* glassmag_picture_description() {
  Session& s = TheSession();
  s.said = s.assets.Current().tables.picture_description;
  return s.said.c_str();
}

// Where the running reader types, read from the magazine without touching
// it: 0 the text (0..2, -1 before one is chosen), 1 the next byte's offset,
// 2 the pixel row of its line, 3 its column, 4 the text's length up to its
// end. -2 when no run is going on.
EMSCRIPTEN_KEEPALIVE int glassmag_reader(int field) {
  Session& s = TheSession();
  if (s.machine == nullptr) return -2;
  const glassmag::reader::ReaderState& state = s.machine->magazine().reader_state();
  const bool chosen = state.current_text < glassmag::formats::kTextCount;
  switch (field) {
    case 0:
      return chosen ? state.current_text : -1;
    case 1:
      return state.cursor.text_offset;
    case 2:
      return state.cursor.text_row;
    case 3:
      return state.cursor.text_column;
    case 4: {
      if (!chosen) return 0;
      const glassmag::formats::Bytes& text = s.running->texts[state.current_text];
      return static_cast<int>(std::find(text.begin(), text.end(), 0) - text.begin());
    }
    default:
      return -2;
  }
}

// Frames the last run showed.
EMSCRIPTEN_KEEPALIVE double glassmag_frames() { return TheSession().frames; }

}  // extern "C"
