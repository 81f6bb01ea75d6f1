# Writes OUT from IN with the project version and, when the source is a git
# work tree, its commit (with "-modified" when files differ from it). Run at
# every build; the header is rewritten only when its text changes.
set(GLASSMAG_COMMIT "")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE GLASSMAG_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    set(GLASSMAG_COMMIT "")
  else()
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} diff-index --quiet HEAD -- RESULT_VARIABLE dirty ERROR_QUIET)
    if(NOT dirty EQUAL 0)
      string(APPEND GLASSMAG_COMMIT "-modified")
    endif()
  endif()
endif()
configure_file(${IN} ${OUT} @ONLY)
