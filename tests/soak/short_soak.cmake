# A few emulated minutes (MINUTES) of random keys, twice with the same seed:
# the same frames and sound each time, music that never falls silent for 2 s,
# peak memory under MAX_RSS MB (glassmag-soak's own checks).
file(MAKE_DIRECTORY ${WORK})
foreach(run a b)
  execute_process(COMMAND ${SOAK} --seed 7 --minutes ${MINUTES} --max-rss ${MAX_RSS} --report ${WORK}/${run}.txt --wav ${WORK}/${run}.wav
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "soak run ${run} failed (${status}):\n${out}\n${err}")
  endif()
endforeach()
file(READ ${WORK}/a.txt first)
file(READ ${WORK}/b.txt second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "two runs with the same seed differ:\n${first}\n---\n${second}")
endif()
file(SHA256 ${WORK}/a.wav wav_a)
file(SHA256 ${WORK}/b.wav wav_b)
if(NOT wav_a STREQUAL wav_b)
  message(FATAL_ERROR "two runs with the same seed wrote different WAV files")
endif()
message(STATUS "${out}")
