// check_song: reads a finished S3M file and checks it against what the
// magazine's driver can play and what the magazine expects of its song.
//   check_song FILE.s3m --sections 0,10,25,34 --min-seconds 240
// Prints the length of every section; exits 1 listing every problem found.
#include "effect_rules.hpp"

#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxModuleBytes = 48000;
constexpr std::size_t kHeaderBytes = 0x60;
constexpr std::size_t kInstrumentHeaderBytes = 0x50;
constexpr int kEnabledChannels = 9;
constexpr int kMaxInstruments = 99;
constexpr std::uint32_t kMaxSampleBytes = 65023;
constexpr std::uint32_t kDriverPadBytes = 512;          // uploaded past every sample's end
constexpr std::uint32_t kCardBudgetBytes = 64 * 1024;   // a quarter of the 256 KB card
constexpr int kRows = 64;
constexpr int kMinPatternEntries = 35;
constexpr int kMaxWalkRows = 100000;  // a section that loops for longer than this never closes

struct Module {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> problems;

    void problem(const std::string& what) { problems.push_back(what); }
    bool has(std::size_t at, std::size_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }
    unsigned u8(std::size_t at) const { return at < bytes.size() ? bytes[at] : 0; }
    unsigned u16(std::size_t at) const { return u8(at) | (u8(at + 1) << 8); }
    std::uint32_t u32(std::size_t at) const { return u16(at) | (static_cast<std::uint32_t>(u16(at + 2)) << 16); }
};

struct Event {
    int channel = 0;
    int note = 255;
    int inst = 0;
    int vol = -1;
    int cmd = 0;
    int info = 0;
};

using Row = std::vector<Event>;

std::string hex(unsigned v) {
    std::ostringstream o;
    o << "0x" << std::hex << std::uppercase << v;
    return o.str();
}

void check_header(Module& m, unsigned& orders, unsigned& instruments, unsigned& patterns) {
    for (std::size_t i = 0; i < 28; ++i)
        if (m.u8(i) != 0) { m.problem("title is not blank"); break; }
    if (m.u8(0x1C) != 0x1A || m.u8(0x1D) != 0x10) m.problem("bytes 0x1C/0x1D are not 0x1A 0x10");
    if (m.bytes[0x2C] != 'S' || m.bytes[0x2D] != 'C' || m.bytes[0x2E] != 'R' || m.bytes[0x2F] != 'M') m.problem("no SCRM signature");
    if (m.u16(0x28) != 0x1320) m.problem("tracker version is " + hex(m.u16(0x28)) + ", not 0x1320");
    if (m.u16(0x2A) != 2) m.problem("sample format word is not 2 (unsigned)");
    if (m.u8(0x31) != 6) m.problem("initial speed is not 6");
    if (m.u8(0x32) != 125) m.problem("initial tempo is not 125");
    if (m.u8(0x30) > 64) m.problem("global volume above 64");
    if (!(m.u8(0x33) & 0x80)) m.problem("master volume byte lacks the stereo bit");
    if ((m.u8(0x33) & 0x7F) < 16) m.problem("master volume below 16");
    for (int ch = 0; ch < 32; ++ch) {
        unsigned s = m.u8(0x40 + static_cast<std::size_t>(ch));
        if (ch < kEnabledChannels && s >= 16) m.problem("channel " + std::to_string(ch) + " is not enabled (" + hex(s) + ")");
        if (ch >= kEnabledChannels && s != 0xFF) m.problem("channel " + std::to_string(ch) + " is not disabled with 0xFF");
    }
    orders = m.u16(0x20);
    instruments = m.u16(0x22);
    patterns = m.u16(0x24);
    if (instruments < 1 || instruments > kMaxInstruments) m.problem("instrument count " + std::to_string(instruments) + " is outside 1..99");
    if (patterns < 1 || patterns > 0xFD) m.problem("pattern count " + std::to_string(patterns) + " is out of range");
    if (!m.has(kHeaderBytes, orders + 2 * (instruments + patterns))) m.problem("order list and parapointers run past the file");
}

// Returns sample lengths per instrument (0 for a missing or broken one).
std::vector<std::uint32_t> check_instruments(Module& m, unsigned orders, unsigned instruments) {
    std::vector<std::uint32_t> lengths(instruments, 0);
    std::uint32_t total = 0, card = 0;
    for (unsigned i = 0; i < instruments; ++i) {
        std::string who = "instrument " + std::to_string(i + 1) + ": ";
        std::size_t at = 16u * m.u16(kHeaderBytes + orders + 2 * i);
        if (!m.has(at, kInstrumentHeaderBytes)) { m.problem(who + "header lies outside the file"); continue; }
        if (m.u8(at) != 1) m.problem(who + "not a sampled instrument");
        if (m.u8(at + 0x4C) != 'S' || m.u8(at + 0x4F) != 'S') m.problem(who + "no SCRS signature");
        std::uint32_t len = m.u32(at + 0x10), begin = m.u32(at + 0x14), end = m.u32(at + 0x18);
        std::size_t data = 16u * (m.u16(at + 0x0E) | (m.u8(at + 0x0D) << 16));
        if (len > kMaxSampleBytes) m.problem(who + "sample of " + std::to_string(len) + " bytes, more than 65023");
        if (!m.has(data, len)) m.problem(who + "sample data runs past the file");
        else if (len && !m.has(data, len + kDriverPadBytes)) m.problem(who + "fewer than 512 bytes of file follow the sample");
        if (m.u8(at + 0x1C) > 64) m.problem(who + "default volume above 64");
        if (m.u8(at + 0x1E) != 0) m.problem(who + "packed sample");
        if (m.u8(at + 0x1F) & ~1u) m.problem(who + "stereo or 16-bit flag set");
        if (m.u8(at + 0x1F) & 1u) {
            if (!(begin < end && end <= len)) m.problem(who + "loop " + std::to_string(begin) + ".." + std::to_string(end) + " does not fit the sample");
        } else if (begin || end) {
            m.problem(who + "loop points on a sample without the loop flag");
        }
        if (m.u32(at + 0x20) != 8363) m.problem(who + "C2SPD is not 8363");
        lengths[i] = len;
        total += len;
        if (len) card += len + kDriverPadBytes;
    }
    std::cout << "samples: " << total << " bytes, " << card << " bytes of card memory\n";
    if (card > kCardBudgetBytes) m.problem("samples take " + std::to_string(card) + " bytes of card memory, more than a quarter of 256 KB");
    return lengths;
}

std::vector<Row> read_pattern(Module& m, unsigned p, std::size_t at, unsigned instruments, const std::vector<std::uint32_t>& lengths) {
    std::string who = "pattern " + std::to_string(p) + ": ";
    std::vector<Row> rows;
    std::size_t pos = at + 2;
    for (int r = 0; r < kRows; ++r) {
        Row row;
        for (;;) {
            if (!m.has(pos, 1)) { m.problem(who + "runs past the file in row " + std::to_string(r)); return {}; }
            unsigned what = m.u8(pos++);
            if (what == 0) break;
            Event e;
            e.channel = static_cast<int>(what & 0x1F);
            std::size_t need = ((what & 0x20) ? 2 : 0) + ((what & 0x40) ? 1 : 0) + ((what & 0x80) ? 2 : 0);
            if (!m.has(pos, need)) { m.problem(who + "event runs past the file"); return {}; }
            std::string place = who + "row " + std::to_string(r) + " channel " + std::to_string(e.channel) + ": ";
            if (e.channel >= kEnabledChannels) m.problem(place + "event on a disabled channel");
            if (what & 0x20) {
                e.note = static_cast<int>(m.u8(pos++));
                e.inst = static_cast<int>(m.u8(pos++));
                if (e.note < 254 && ((e.note & 0x0F) > 11 || (e.note >> 4) > 7)) m.problem(place + "bad note byte " + hex(static_cast<unsigned>(e.note)));
                if (e.inst > static_cast<int>(instruments)) m.problem(place + "instrument " + std::to_string(e.inst) + " does not exist");
                else if (e.inst && lengths[static_cast<std::size_t>(e.inst - 1)] == 0) m.problem(place + "instrument without a sample");
                if (e.note < 254 && e.inst == 0) m.problem(place + "note without an instrument");
            }
            if (what & 0x40) {
                e.vol = static_cast<int>(m.u8(pos++));
                if (e.vol > 64) m.problem(place + "volume above 64");
            }
            if (what & 0x80) {
                e.cmd = static_cast<int>(m.u8(pos++));
                e.info = static_cast<int>(m.u8(pos++));
                if (e.cmd < 1 || e.cmd > 26) m.problem(place + "command number " + std::to_string(e.cmd));
                else {
                    std::string why = song::effect_problem(static_cast<char>('A' + e.cmd - 1), e.info, e.note < 254);
                    if (!why.empty()) m.problem(place + why);
                }
            }
            row.push_back(e);
        }
        rows.push_back(row);
    }
    return rows;
}

// Plays a section from its first order entry, as the driver would, until the
// jump back to that entry; returns its length in seconds (negative if it
// never closes).
double walk_section(Module& m, const std::vector<int>& order, const std::vector<std::vector<Row>>& pats, int start, int last) {
    std::string who = "section at order " + std::to_string(start) + ": ";
    int speed = 6, tempo = 125;
    double seconds = 0.0;
    int pos = start, row = 0, walked = 0;
    std::set<int> visited;
    while (walked++ < kMaxWalkRows) {
        if (pos < start || pos > last) { m.problem(who + "plays order entry " + std::to_string(pos) + ", outside the section"); return -1; }
        if (order[static_cast<std::size_t>(pos)] < 0) { m.problem(who + "reaches the end of the order list"); return -1; }
        visited.insert(pos);
        const auto& rows = pats[static_cast<std::size_t>(order[static_cast<std::size_t>(pos)])];
        if (rows.empty()) return -1;
        int jump = -1, delay = 1;
        bool brk = false;
        for (const Event& e : rows[static_cast<std::size_t>(row)]) {
            if (e.cmd == 1) speed = e.info;
            if (e.cmd == 20) tempo = e.info;
            if (e.cmd == 2) jump = e.info;
            if (e.cmd == 3) brk = true;
            if (e.cmd == 19 && (e.info >> 4) == 0xE) delay *= 1 + (e.info & 0x0F);
        }
        seconds += static_cast<double>(speed * delay) / song::ticks_per_second(tempo);
        ++row;
        if (jump >= 0) {
            if (jump != start) { m.problem(who + "jumps to order entry " + std::to_string(jump)); return -1; }
            if (static_cast<int>(visited.size()) != last - start + 1) m.problem(who + "skips some of its order entries");
            return seconds;
        }
        if (brk || row == kRows) { row = 0; ++pos; }
    }
    m.problem(who + "never jumps back to its start");
    return -1;
}

void check_section_starts(Module& m, const std::vector<int>& order, const std::vector<std::vector<Row>>& pats, int start) {
    std::string who = "section at order " + std::to_string(start) + ": ";
    int p = order[static_cast<std::size_t>(start)];
    if (p < 0 || pats[static_cast<std::size_t>(p)].empty()) return;
    bool speed = false, tempo = false;
    std::set<int> channels;
    for (const Event& e : pats[static_cast<std::size_t>(p)][0]) {
        speed |= e.cmd == 1;
        tempo |= e.cmd == 20;
        if (e.note != 255) channels.insert(e.channel);
    }
    if (!speed || !tempo) m.problem(who + "row 0 does not set both speed (A) and tempo (T)");
    if (static_cast<int>(channels.size()) != kEnabledChannels) m.problem(who + "row 0 leaves a channel without a note or note-off");
}

}  // namespace

int run(int argc, char** argv) {
    std::string path, sections_arg = "0";
    double min_seconds = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--sections" && i + 1 < argc) sections_arg = argv[++i];
        else if (a == "--min-seconds" && i + 1 < argc) min_seconds = std::stod(argv[++i]);
        else if (path.empty()) path = a;
        else { std::cerr << "usage: check_song FILE.s3m [--sections 0,10,...] [--min-seconds N]\n"; return 2; }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) { std::cerr << "check_song: cannot open '" << path << "'\n"; return 2; }
    Module m;
    m.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::vector<int> starts;
    {
        std::stringstream s(sections_arg);
        std::string item;
        while (std::getline(s, item, ',')) starts.push_back(std::stoi(item));
    }

    if (m.bytes.size() < kHeaderBytes) { std::cerr << path << ": too short for an S3M header\n"; return 1; }
    if (m.bytes.size() > kMaxModuleBytes) m.problem("file is " + std::to_string(m.bytes.size()) + " bytes, more than 48000");
    unsigned orders = 0, instruments = 0, patterns = 0;
    check_header(m, orders, instruments, patterns);
    if (m.problems.empty()) {
        std::vector<int> order;
        int pattern_entries = 0;
        for (unsigned i = 0; i < orders; ++i) {
            unsigned o = m.u8(kHeaderBytes + i);
            if (o < 0xFE && o >= patterns) m.problem("order entry " + std::to_string(i) + " names missing pattern " + std::to_string(o));
            if (o < 0xFE && o < patterns) ++pattern_entries;
            order.push_back(o < patterns ? static_cast<int>(o) : -1);
        }
        if (pattern_entries < kMinPatternEntries) m.problem("only " + std::to_string(pattern_entries) + " order entries name patterns");
        auto lengths = check_instruments(m, orders, instruments);
        std::vector<std::vector<Row>> pats;
        for (unsigned p = 0; p < patterns; ++p) {
            std::size_t at = 16u * m.u16(kHeaderBytes + orders + 2 * (instruments + p));
            pats.push_back(read_pattern(m, p, at, instruments, lengths));
        }
        int last_entry = pattern_entries - 1;
        double total = 0;
        for (std::size_t s = 0; s < starts.size() && m.problems.empty(); ++s) {
            int first = starts[s];
            int last = s + 1 < starts.size() ? starts[s + 1] - 1 : last_entry;
            if (first > last_entry) { m.problem("section start " + std::to_string(first) + " is past the order list"); break; }
            check_section_starts(m, order, pats, first);
            double secs = walk_section(m, order, pats, first, last);
            if (secs > 0) {
                std::cout << "section " << s + 1 << ": orders " << first << ".." << last << ", " << secs << " s\n";
                total += secs;
            }
        }
        std::cout << "total: " << total << " s; file " << m.bytes.size() << " bytes; " << instruments << " instruments, "
                  << patterns << " patterns, " << orders << " order entries" << std::endl;
        if (total < min_seconds) m.problem("sections last " + std::to_string(total) + " s in all, less than " + std::to_string(min_seconds));
    }
    for (const auto& p : m.problems) std::cerr << path << ": " << p << "\n";
    return m.problems.empty() ? 0 : 1;
}

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {  // a malformed number in the arguments
        std::cerr << "check_song: " << e.what() << "\n";
        return 2;
    }
}
