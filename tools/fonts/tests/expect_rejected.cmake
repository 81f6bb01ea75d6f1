# Runs make_font on a bad sheet; passes only if it exits non-zero, prints the expected
# "file:line: message" and leaves no output file behind.
#   cmake -DTOOL=... -DSHEET=... -DOUT=... -DEXPECT=<regex> -P expect_rejected.cmake
file(REMOVE ${OUT})
execute_process(COMMAND ${TOOL} ${SHEET} ${OUT} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "make_font accepted ${SHEET}")
endif()
if(NOT err MATCHES "${EXPECT}")
  message(FATAL_ERROR "message for ${SHEET} does not match '${EXPECT}':\n${err}")
endif()
if(EXISTS ${OUT})
  message(FATAL_ERROR "make_font wrote ${OUT} although ${SHEET} is bad")
endif()
