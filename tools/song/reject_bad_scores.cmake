# Feeds the composer broken scores and checks that each is refused with a
# message naming the file, the line and the fault.
# Run with -DCOMPOSE=<compose_song> -DWORK=<scratch dir>.
set(ch "channels L R\n")
set(inst "instrument 1 tone wave cycle=32\n")
set(play "pattern p\n0: a\nend\norder p\n")

# Each case: name ~ whole score ~ a piece of the expected message.
set(cases
  "unknown_token~${ch}${inst}part a\nC-4 tone zz\nend\n${play}~cannot read 'zz'"
  "column_count~${ch}${inst}part a\nC-4 tone | -\nC-4 tone\nend\n${play}~row has 1 columns, part has 2"
  "missing_part~${ch}${inst}pattern p\n0: nothing\nend\norder p\n~no part named 'nothing'"
  "disabled_channel~${ch}${inst}part a\nC-4 tone\nend\npattern p\n2: a\nend\norder p\n~channel '2' must be a number 0..1"
  "note_without_instrument~${ch}${inst}part a\nC-4\nend\n${play}~note without an instrument"
  "effect_memory~${ch}${inst}part a\nC-4 tone D00\nend\n${play}~slide needs a nonzero info byte"
  "unplayed_effect~${ch}${inst}part a\nC-4 tone V40\nend\n${play}~command V is not played"
  "note_with_L~${ch}${inst}part a\nC-4 tone L01\nend\n${play}~a note with L"
  "odd_tempo~${ch}${inst}part a\nC-4 tone T7E\nend\n${play}~multiple of 5"
  "too_low~${ch}${inst}part a\nC-1 tone\nend\n${play}~module octave 1"
  "jump_outside~${ch}${inst}part a\nC-4 tone B05\nend\n${play}~jump past the order list"
  "part_too_long~${ch}${inst}part a step 64\nC-4 tone\nC-4 tone\nend\n${play}~longer than a pattern"
  "unknown_pattern~${ch}${inst}part a\nC-4 tone\nend\npattern p\n0: a\nend\norder q\n~unknown pattern 'q'"
  "volume_range~${ch}${inst}part a\nC-4 tone v65\nend\n${play}~volume '65' must be a number 0..64"
  "held_without_step~${ch}${inst}part a\nC-4 tone H11*\nend\n${play}~needs a part with step"
  "no_end~${ch}${inst}part a\nC-4 tone\n~has no end"
  "bad_cycle~${ch}instrument 1 tone wave cycle=48\npart a\nC-4 tone\nend\n${play}~cycle must be"
  "unknown_parameter~${ch}instrument 1 tone wave cycle=32 brightness=2\npart a\nC-4 tone\nend\n${play}~unknown parameter 'brightness'"
  "missing_include~${ch}include nowhere.txt\n~cannot open"
)

set(failures "")
foreach(entry IN LISTS cases)
  string(REPLACE "~" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 body)
  list(GET fields 2 expected)
  set(score ${WORK}/bad_${name}.txt)
  file(WRITE ${score} "${body}")
  execute_process(COMMAND ${COMPOSE} ${score} ${WORK}/bad_${name}.s3m
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(rc EQUAL 0)
    string(APPEND failures "${name}: accepted\n")
  elseif(NOT err MATCHES "bad_${name}.txt:[0-9]+: ")
    string(APPEND failures "${name}: message has no file:line place: ${err}")
  else()
    string(FIND "${err}" "${expected}" found)
    if(found EQUAL -1)
      string(APPEND failures "${name}: expected '${expected}', got: ${err}")
    endif()
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
