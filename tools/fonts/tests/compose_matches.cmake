# Puts an example set's font together again from the sheets, with the
# characters its magazine.ini names, and checks it equals the committed
# font.png byte for byte and that the tool prints the same [font] lines.
#   cmake -DTOOL=... -DSET=<folder> -DOUT=... -DSHEETS=<a;b> -P compose_matches.cmake
# Read whole: file(STRINGS) keeps only ASCII, and the characters hold a ;.
file(READ ${SET}/magazine.ini ini)
string(REGEX MATCH "\ncode_page = ([0-9]+)\n" page_line "${ini}")
set(page ${CMAKE_MATCH_1})
string(REGEX MATCH "\ncharacters = \"([^\n]*)\"\n" characters_line "${ini}")
set(characters "${CMAKE_MATCH_1}")
file(REMOVE ${OUT})
execute_process(COMMAND ${TOOL} --compose ${OUT} --page ${page} --characters "${characters}" ${SHEETS}
                RESULT_VARIABLE rc OUTPUT_VARIABLE printed ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_font --compose failed for ${SET}:\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${SET}/font.png RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${SET}/font.png is stale: put it together again (see tools/fonts/README.md)")
endif()
string(FIND "${printed}" "${page_line}" at_page)
string(FIND "${printed}" "${characters_line}" at)
if(at_page EQUAL -1)
  set(at -1)
endif()
if(at EQUAL -1)
  message(FATAL_ERROR "make_font printed\n${printed}\nbut ${SET}/magazine.ini says${page_line}${characters_line}")
endif()
