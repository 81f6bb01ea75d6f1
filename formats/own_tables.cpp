#include "formats/own_tables.h"

namespace glassmag::formats {

MagazineTables OwnMagazineTables() {
  MagazineTables tables;
  // Glyph k of the font draws the byte at position k. Glyphs 32 and 51 were a
  // second space and a second plus that the lookup never reached (it stops at
  // the first); they draw & and *, which text 3 writes.
  tables.languages = {"en", "en", "fi"};
  tables.picture_description =
      "A glass sphere resting on a dark table, a window reflected in it, the table seen upside down through "
      "it, its soft shadow and a bright spot of focused light. Thin coloured lines wander and flicker across it.";
  tables.charset = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h',  'i',  'j', 'k', 'l', 'm',  //
                    'n', 'o', 'p', 'q', 'r', 's', 't', 'u',  'v',  'w', 'x', 'y', 'z',  //
                    '-', '+', ' ', '@', '.', ',', '&', 0x84, 0x94, '!',                 //
                    '1', '2', '3', '4', '5', '6', '7', '8',  '9',  '0',                 //
                    ':', ';', '"', '#', '%', '*', '/', '(',  ')',  '=', '?', '\''};
  // Colours 0..7 as R, G, B (6-bit); colour 0 is the typed text. The tint
  // makes colours 8..15 under the band.
  tables.texts = {{
      {{{{63, 63, 63},
         {18, 6, 13},
         {38, 14, 27},
         {58, 22, 41},
         {49, 15, 32},
         {54, 22, 36},
         {58, 29, 41},
         {63, 37, 47}}},
       {21, 35, 52}},
      {{{{63, 63, 63}, {2, 3, 4}, {5, 7, 10}, {8, 12, 16}, {10, 13, 21}, {12, 14, 27}, {14, 13, 33}, {20, 14, 39}}},
       {47, 15, 22}},
      {{{{0, 0, 0}, {0, 22, 38}, {0, 25, 44}, {0, 29, 50}, {0, 36, 53}, {0, 44, 56}, {0, 53, 59}, {0, 63, 63}}},
       {63, 63, 12}},
  }};
  tables.music_start_orders = {0, 10, 25};
  tables.picture_order = 34;
  return tables;
}

}  // namespace glassmag::formats
