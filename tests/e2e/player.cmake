# glassmag-player as a user runs it: the picture screen's music to a WAV
# file of exactly the length asked for, WAV on standard output, the end of
# the song found, Ctrl+C, and songs it cannot play refused in plain words
# with exit code 2, leaving no file behind; and the sound device.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(expect_exit code)  # expect_exit(CODE COMMAND...) -> rc, out, err in the caller
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "${code}")
    message(FATAL_ERROR "${ARGN}\nexit ${rc}, expected ${code}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# A WAV file's data bytes, from its 44-byte header; checks the header too.
function(wav_data_bytes path result)
  file(READ ${path} header LIMIT 44 HEX)
  string(SUBSTRING "${header}" 0 24 riff)
  string(SUBSTRING "${header}" 24 32 fmt)
  if(NOT riff MATCHES "^52494646........57415645$")
    message(FATAL_ERROR "${path}: not a RIFF WAVE file: ${header}")
  endif()
  # a format chunk of 16 bytes: PCM, 2 channels, 48000 Hz
  if(NOT fmt STREQUAL "666d7420100000000100020080bb0000")
    message(FATAL_ERROR "${path}: not 16-bit stereo PCM at 48 kHz: ${header}")
  endif()
  string(SUBSTRING "${header}" 80 8 size)
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" size "${size}")
  math(EXPR bytes "0x${size}")
  set(${result} ${bytes} PARENT_SCOPE)
endfunction()

expect_exit(0 ${PLAYER} -q --order 34 --seconds 5 --wav ${WORK}/picture.wav)
wav_data_bytes(${WORK}/picture.wav bytes)
file(SIZE ${WORK}/picture.wav size)
math(EXPR expected "5 * 48000 * 4")
math(EXPR expected_size "${expected} + 44")
if(NOT bytes EQUAL expected OR NOT size EQUAL expected_size)
  message(FATAL_ERROR "picture.wav: ${bytes} data bytes in ${size}, expected ${expected}")
endif()

# No DC leaves the card's line output (the song's one-shot samples end away
# from zero; before the coupling stage this run sat at -11 % of full scale).
find_program(SOX sox)
if(SOX)
  expect_exit(0 ${PLAYER} -q --seconds 20 -o ${WORK}/first-section.wav)
  execute_process(COMMAND ${SOX} ${WORK}/first-section.wav -n stats ERROR_VARIABLE stats)
  if(NOT stats MATCHES "DC offset +(-?[0-9.]+)")
    message(FATAL_ERROR "sox stats: ${stats}")
  endif()
  set(dc ${CMAKE_MATCH_1})
  if(dc GREATER 0.002 OR dc LESS -0.002)
    message(FATAL_ERROR "the first 20 s of the song have a DC offset of ${dc} of full scale")
  endif()
endif()

# The whole song once, found by its end, into standard output.
expect_exit(0 sh -c "'${PLAYER}' -o - > '${WORK}/song.wav'")
wav_data_bytes(${WORK}/song.wav bytes)
if(bytes LESS 11520000 OR bytes GREATER 230400000)  # 1 to 20 minutes
  message(FATAL_ERROR "the song on standard output has ${bytes} bytes")
endif()
if(NOT err MATCHES "played [0-9.]+ s of the magazine's song")
  message(FATAL_ERROR "no summary line: ${err}")
endif()

# Ctrl+C: exit 130 and a complete file.
expect_exit(130 timeout --preserve-status -s INT 2 ${PLAYER} -q --loops 0 --seconds 86400 -o ${WORK}/long.wav)
wav_data_bytes(${WORK}/long.wav bytes)
file(SIZE ${WORK}/long.wav size)
math(EXPR expected_size "${bytes} + 44")
if(bytes EQUAL 0 OR NOT size EQUAL expected_size)
  message(FATAL_ERROR "long.wav after Ctrl+C: ${bytes} data bytes in ${size}")
endif()

execute_process(COMMAND head -c 300 ${SONG} OUTPUT_FILE ${WORK}/truncated.s3m)
expect_exit(2 ${PLAYER} ${WORK}/truncated.s3m --seconds 1 --wav ${WORK}/truncated.wav)
if(NOT err MATCHES "truncated.s3m:instrument 1: error: its header at byte [0-9]+ runs past the end of the file")
  message(FATAL_ERROR "a truncated song: ${err}")
endif()
if(EXISTS ${WORK}/truncated.wav)
  message(FATAL_ERROR "a refused song left a WAV file")
endif()

expect_exit(2 ${PLAYER} ${README} -o ${WORK}/readme.wav)
if(NOT err MATCHES "README.md: error: not an S3M song")
  message(FATAL_ERROR "a README: ${err}")
endif()
expect_exit(2 ${PLAYER} ${WORK} -o ${WORK}/folder.wav)
if(NOT err MATCHES "a folder, not a song")
  message(FATAL_ERROR "a folder: ${err}")
endif()
# Of a file larger than a song of samples within 64 KiB only that much is
# read (a sparse file: nothing is written to disk).
execute_process(COMMAND truncate -s 2G ${WORK}/huge.s3m)
expect_exit(2 ${PLAYER} ${WORK}/huge.s3m -o ${WORK}/huge.wav)
if(NOT err MATCHES "huge.s3m: error: 2147483648 bytes, read as far as byte 13050368: not an S3M song")
  message(FATAL_ERROR "a huge file: ${err}")
endif()
file(REMOVE ${WORK}/huge.s3m)
# An output that cannot be written: exit 2, as glassmag gives.
expect_exit(2 ${PLAYER} -q --seconds 1 -o ${WORK}/no-such-folder/out.wav)
# A song with nothing to hear (no channel enabled): one line, no file.
file(COPY_FILE ${SONG} ${WORK}/silent.s3m)
execute_process(COMMAND sh -c "head -c 32 /dev/zero | tr '\\000' '\\377' | dd of='${WORK}/silent.s3m' bs=1 seek=64 conv=notrunc 2>/dev/null")
expect_exit(2 ${PLAYER} ${WORK}/silent.s3m -o ${WORK}/silent.wav)
if(NOT err MATCHES "^[^\n]*silent.s3m: error: nothing to hear: no channel is enabled[^\n]*\n$" OR EXISTS ${WORK}/silent.wav)
  message(FATAL_ERROR "a silent song: ${err}")
endif()
expect_exit(2 ${PLAYER} --seconds nan -o ${WORK}/nan.wav)
expect_exit(2 ${PLAYER} --order 36 -o ${WORK}/end.wav)
if(NOT err MATCHES "--order 36 is at the end of the song")
  message(FATAL_ERROR "--order on an end marker: ${err}")
endif()

# --check on our own song: it plays as written.
expect_exit(0 ${PLAYER} --check)
if(NOT out MATCHES "the magazine's song: plays as written")
  message(FATAL_ERROR "--check: ${out}")
endif()

# --stems: a file per channel that sounds and the mix, all the same length;
# the mix is what -o writes. Channels 4 and 9 have no note in the first
# second; they get no file, and a line says so.
expect_exit(0 ${PLAYER} --seconds 1 --stems ${WORK}/stems)
file(GLOB stems RELATIVE ${WORK}/stems ${WORK}/stems/*)
list(SORT stems)
set(expected channel-01.wav channel-02.wav channel-03.wav channel-05.wav channel-06.wav channel-07.wav
    channel-08.wav mix.wav)
if(NOT stems STREQUAL "${expected}" OR NOT err MATCHES "channels 4 and 9 never sound: no file")
  message(FATAL_ERROR "--stems wrote ${stems}: ${err}")
endif()
foreach(stem ${stems})
  wav_data_bytes(${WORK}/stems/${stem} bytes)
  math(EXPR expected "48000 * 4")
  if(NOT bytes EQUAL expected)
    message(FATAL_ERROR "${stem}: ${bytes} data bytes, expected ${expected}")
  endif()
endforeach()
expect_exit(0 ${PLAYER} -q --seconds 1 -o ${WORK}/one-second.wav)
file(SHA256 ${WORK}/one-second.wav plain)
file(SHA256 ${WORK}/stems/mix.wav mix)
if(NOT plain STREQUAL mix)
  message(FATAL_ERROR "the stems' mix.wav is not what -o writes")
endif()
expect_exit(2 ${PLAYER} --stems ${WORK}/stems -o ${WORK}/x.wav)
if(NOT err MATCHES "leave out -o")
  message(FATAL_ERROR "--stems with -o: ${err}")
endif()
expect_exit(2 ${PLAYER} --fade 5)
if(NOT err MATCHES "--fade ends a file")
  message(FATAL_ERROR "--fade to the device: ${err}")
endif()

# The sound device, through SDL opened only then: SDL's disk driver writes
# what reaches the device to a file, in real time.
if(DEVICE)
  expect_exit(0 ${CMAKE_COMMAND} -E env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=${WORK}/device.raw
              ${PLAYER} -q --seconds 1)
  file(SIZE ${WORK}/device.raw size)
  file(READ ${WORK}/device.raw sound HEX)
  if(size LESS 96000 OR sound MATCHES "^0*$")  # half a second of 16-bit stereo at 48 kHz, not all silence
    message(FATAL_ERROR "a second of the song to the device gave ${size} bytes")
  endif()
else()
  expect_exit(2 ${PLAYER} -q --seconds 1)
  if(NOT err MATCHES "this build has no audio device")
    message(FATAL_ERROR "the device in a build without SDL: ${err}")
  endif()
endif()
