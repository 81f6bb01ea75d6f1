# Runs make_text on bad input and checks the exit status, that the message
# names the place and the fault, and that no output file was left behind.
#   -DTOOL=... -DINPUT=... -DOUTPUT=... -DEXIT=n -DMESSAGE=text -DTOOL_ARGS=a|b|c
string(REPLACE "|" ";" tool_args "${TOOL_ARGS}")
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${TOOL}" ${tool_args} "${INPUT}" "${OUTPUT}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL EXIT)
  message(FATAL_ERROR "expected exit status ${EXIT}, got ${rc}\n${err}")
endif()
string(FIND "${err}" "${MESSAGE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "expected the message\n  ${MESSAGE}\ngot\n${err}")
endif()
if(EXISTS "${OUTPUT}")
  message(FATAL_ERROR "output written despite the error: ${OUTPUT}")
endif()
