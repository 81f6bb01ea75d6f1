# Runs make_text and compares what it wrote with an expected block, byte for byte.
#   -DTOOL=... -DINPUT=... -DOUTPUT=... -DEXPECTED=... -DTOOL_ARGS=a|b|c
string(REPLACE "|" ";" tool_args "${TOOL_ARGS}")
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${TOOL}" ${tool_args} "${INPUT}" "${OUTPUT}"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_text failed (${rc}):\n${err}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${EXPECTED}"
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${OUTPUT} differs from ${EXPECTED}: rebuild the block from its text")
endif()
