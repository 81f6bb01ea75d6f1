# Saves the title as glassmag shows it: frame 400 of a run with no card.
# cmake -DGLASSMAG=... -DOUT=dir -P title_shot.cmake
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${GLASSMAG} --headless --no-card --date 2026-06-01 --frames 400 --shots ${OUT}
                        --shot-frames 400-400
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 124 OR NOT EXISTS ${OUT}/frame-000400.png)
  message(FATAL_ERROR "glassmag did not save the title (exit ${rc}): ${err}")
endif()
