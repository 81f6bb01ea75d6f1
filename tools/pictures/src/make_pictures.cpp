// Generates the magazine's four pictures into an output directory and, when
// asked, previews of how the reader shows them.
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "formats.hpp"
#include "pictures.hpp"
#include "preview.hpp"
#include "previews.hpp"

using namespace pictures;

namespace {

void write_file(const std::string& path, const Bytes& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

void require_clean(const std::vector<std::string>& problems) {
    if (problems.empty()) return;
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    throw std::runtime_error("generated picture breaks the format rules:\n" + all);
}

int usage() {
    std::fprintf(stderr,
                 "usage: make_pictures <output-dir> [--previews <dir>]\n"
                 "writes background.bin, christmas.bin, title.pcx, picture.rix and title-pixels.ppm\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) return usage();
    std::string out = argv[1];
    std::string preview_dir;
    if (argc == 4) {
        if (std::string(argv[2]) != "--previews") return usage();
        preview_dir = argv[3];
    }
    try {
        IndexedImage background = draw_background();
        Bytes background_bytes = pack_background(background);
        require_clean(check_background(background_bytes));
        write_file(out + "/background.bin", background_bytes);

        IndexedImage christmas = draw_christmas();
        Bytes christmas_bytes = pack_bits(christmas, kOverlayGroundColour);
        require_clean(check_overlay(christmas_bytes));
        write_file(out + "/christmas.bin", christmas_bytes);

        TitlePage title = draw_title();
        Bytes title_bytes = encode_pcx(title.image, title.palette, kTitleRleBytes);
        require_clean(check_title(title_bytes));
        write_file(out + "/title.pcx", title_bytes);
        // The title's pixels through its palette, for comparing with other PCX readers.
        write_ppm(out + "/title-pixels.ppm", apply_palette(title.image, title.palette));

        ScreenPicture screen = draw_picture_screen();
        Bytes screen_bytes = pack_rix(screen.image, screen.palette);
        require_clean(check_picture_screen(screen_bytes));
        write_file(out + "/picture.rix", screen_bytes);

        if (!preview_dir.empty()) {
            std::printf("title: %zu bytes of run-length data before padding to %zu\n", natural_rle_bytes(title.image),
                        kTitleRleBytes);
            for (const std::string& path : write_previews(preview_dir, background, christmas, title, screen))
                std::printf("preview %s\n", path.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_pictures: %s\n", e.what());
        return 1;
    }
    return 0;
}
