# Runs the composer into the build directory and compares the result with the
# committed module byte for byte.
execute_process(COMMAND ${COMPOSE} ${SCORE} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "compose_song failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "${OUT} differs from ${EXPECTED}: rebuild it with the song_module target")
endif()
