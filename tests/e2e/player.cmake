# The standalone player: the picture screen's music to a WAV file, and a
# broken song refused with a message that says where, leaving no file.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PLAYER} --order 34 --seconds 5 --wav ${WORK}/picture.wav
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}: ${err}")
endif()
file(SIZE ${WORK}/picture.wav size)
# 5 s of 16-bit stereo at 44.1 kHz, give or take the resampler's tail
if(size LESS 800000 OR size GREATER 900000)
  message(FATAL_ERROR "picture.wav has ${size} bytes")
endif()

execute_process(COMMAND head -c 300 ${SONG} OUTPUT_FILE ${WORK}/truncated.s3m)
execute_process(COMMAND ${PLAYER} ${WORK}/truncated.s3m --seconds 1 --wav ${WORK}/truncated.wav
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "truncated.s3m: .*at byte [0-9]+")
  message(FATAL_ERROR "a truncated song gave exit ${rc}: ${err}")
endif()
if(EXISTS ${WORK}/truncated.wav)
  message(FATAL_ERROR "a refused song left a WAV file")
endif()
