# Decodes the generated title with netpbm's pcxtoppm and compares the result
# with the generator's own pixels. Skipped when netpbm is not installed.
find_program(PCXTOPPM pcxtoppm)
if(NOT PCXTOPPM)
  message("SKIPPED: pcxtoppm is not installed (apt-get install netpbm), title not cross-checked")
  return()
endif()
execute_process(COMMAND ${PCXTOPPM} ${OUT}/title.pcx
                OUTPUT_FILE ${OUT}/title-pcxtoppm.ppm
                RESULT_VARIABLE decode_result
                ERROR_VARIABLE decode_errors)
if(NOT decode_result EQUAL 0)
  message(FATAL_ERROR "pcxtoppm could not read ${OUT}/title.pcx: ${decode_errors}")
endif()
execute_process(COMMAND ${CHECKER} --same-pixels ${OUT}/title-pcxtoppm.ppm ${OUT}/title-pixels.ppm
                RESULT_VARIABLE compare_result)
if(NOT compare_result EQUAL 0)
  message(FATAL_ERROR "pcxtoppm shows a different title picture than the generator drew")
endif()
