# Puts an example set's font together again from the sheets, with the
# characters its magazine.ini names, and checks it equals the committed
# font.png byte for byte and that the tool prints the same [font] lines.
#   cmake -DTOOL=... -DSET=<folder> -DOUT=... -DSHEETS=<a;b> -P compose_matches.cmake
file(STRINGS ${SET}/magazine.ini page_line REGEX "^code_page = ")
file(STRINGS ${SET}/magazine.ini characters_line REGEX "^characters = ")
string(REGEX REPLACE "^code_page = " "" page "${page_line}")
string(REGEX REPLACE "^characters = \"(.*)\"$" "\\1" characters "${characters_line}")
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
string(FIND "${printed}" "${page_line}\n${characters_line}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "make_font printed\n${printed}\nbut ${SET}/magazine.ini says\n${page_line}\n${characters_line}")
endif()
