// --print-texts: the three texts of the set chosen, each after its heading,
// exactly as the reader shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "assets/assets.h"
#include "formats/asset_load.h"
#include "glassmag/own_set/set_commands.h"

namespace glassmag::program {
namespace {

std::string Printed(const formats::AssetSet& set) {
  std::FILE* file = std::tmpfile();
  PrintTexts(set, file);
  std::string out(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(out.data(), 1, out.size(), file), out.size());
  std::fclose(file);
  return out;
}

TEST(PrintTexts, AnOwnSetsTextsComeOutFoldedUnderTheirHeadings) {
  formats::FileMap files;
  const std::string second = "\u201cTalviy\u00f6\u201d \u2014 in the font's forms\n";
  files["text2.txt"] = formats::Bytes(second.begin(), second.end());
  formats::Report report;
  const formats::AssetSet set = formats::LoadAssetSet(files, assets::EmbeddedSet(), report);
  ASSERT_FALSE(report.HasErrors());
  const std::string out = Printed(set);
  const auto first = formats::ShownText(assets::EmbeddedSet().texts[0], set.tables.charset, set.tables.code_page);
  const auto third = formats::ShownText(assets::EmbeddedSet().texts[2], set.tables.charset, set.tables.code_page);
  EXPECT_EQ(out, "[text 1]\n" + first + "\n[text 2]\n\"talviy\u00f6\" - in the font's forms\n\n[text 3]\n" + third);
}

// The stock set's texts are whole: every byte of each block is a character
// of the output (no line lost or merged), and text 3 is the Finnish one.
TEST(PrintTexts, TheStockTextsKeepEveryLine) {
  const formats::AssetSet& set = assets::EmbeddedSet();
  for (const formats::Bytes& block : set.texts) {
    const std::string shown = formats::ShownText(block, set.tables.charset, set.tables.code_page);
    EXPECT_EQ(static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n')), (block.size() - 1) / 64);
  }
  EXPECT_NE(Printed(set).find("talviy\u00f6"), std::string::npos);
}

}  // namespace
}  // namespace glassmag::program
