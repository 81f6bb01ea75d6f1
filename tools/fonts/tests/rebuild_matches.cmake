# Rebuilds a font from its sheet and checks it equals the committed binary byte for
# byte; also renders the preview so a broken preview path is caught.
#   cmake -DTOOL=... -DSHEET=... -DCOMMITTED=... -DOUT=... -DPREVIEW=... -P rebuild_matches.cmake
file(REMOVE ${OUT} ${PREVIEW})
execute_process(COMMAND ${TOOL} ${SHEET} ${OUT} --preview ${PREVIEW} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_font failed on ${SHEET}:\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${COMMITTED} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} is stale: rebuild it from ${SHEET} (see tools/fonts/README.md)")
endif()
file(READ ${PREVIEW} magic LIMIT 2 HEX)
if(NOT magic STREQUAL "5035")  # "P5"
  message(FATAL_ERROR "preview ${PREVIEW} is not a binary PGM")
endif()
