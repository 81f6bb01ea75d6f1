# A magazine of one's own, as a user makes it: export both forms, check them,
# run the exported set (same frames and sound as the embedded one), refuse a
# broken set, and pack an own set into one program that runs alone.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run expect_rc)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expect_rc)
    message(FATAL_ERROR "${ARGN}: exit ${rc}, expected ${expect_rc}\n${out}\n${err}")
  endif()
  set(out "${out}${err}" PARENT_SCOPE)
endfunction()

# Frames and sound of a fixed run, as one digest.
set(keys "200:2 500:tab 700:3 900:esc")
function(run_digest name)
  file(MAKE_DIRECTORY ${WORK}/run-${name})
  run(0 ${ARGN} --headless --date 2026-12-24 --keys "${keys}" --frames 1200 --shots ${WORK}/run-${name}
      --shot-every 20 --wav ${WORK}/run-${name}.wav)
  file(GLOB shots ${WORK}/run-${name}/*.png)
  list(SORT shots)
  set(all "")
  foreach(f ${shots} ${WORK}/run-${name}.wav)
    file(SHA256 ${f} h)
    string(APPEND all "${h}")
  endforeach()
  list(LENGTH shots count)
  string(SHA256 digest "${all}")
  set(digest_${name} "${count}:${digest}" PARENT_SCOPE)
endfunction()

run(0 ${GLASSMAG} --export-assets ${WORK}/editable)
run(0 ${GLASSMAG} --export-assets ${WORK}/raw --raw)
foreach(form editable raw)
  run(0 ${GLASSMAG} --check-assets ${WORK}/${form})
  if(NOT out MATCHES "0 errors, 0 warnings: the set is usable")
    message(FATAL_ERROR "${form}: ${out}")
  endif()
endforeach()

run_digest(embedded ${GLASSMAG})
run_digest(editable ${GLASSMAG} --assets ${WORK}/editable)
run_digest(raw ${GLASSMAG} --assets ${WORK}/raw)
if(NOT digest_editable STREQUAL digest_embedded OR NOT digest_raw STREQUAL digest_embedded)
  message(FATAL_ERROR "exported sets run differently: ${digest_embedded} ${digest_editable} ${digest_raw}")
endif()

# A broken file is named by both the checker and the runner, which refuses it.
file(COPY ${WORK}/raw/ DESTINATION ${WORK}/broken)
file(WRITE ${WORK}/broken/picture.rix "RIX3")
run(1 ${GLASSMAG} --check-assets ${WORK}/broken)
if(NOT out MATCHES "picture.rix: error: 4 bytes \\(exactly 32058")
  message(FATAL_ERROR "checker: ${out}")
endif()
run(1 ${GLASSMAG} --assets ${WORK}/broken --headless --frames 10)
if(NOT out MATCHES "picture.rix: error: 4 bytes" OR out MATCHES "frames=")
  message(FATAL_ERROR "runner: ${out}")
endif()

# A file that cannot be read (here a folder in its place) does not hide the
# faults of the others, and is not reported a second time as missing.
file(MAKE_DIRECTORY ${WORK}/unreadable/text2.txt)
file(WRITE ${WORK}/unreadable/picture.rix "RIX3")
run(1 ${GLASSMAG} --check-assets ${WORK}/unreadable)
if(NOT out MATCHES "text2.txt: error: not a plain file" OR NOT out MATCHES "picture.rix: error: 4 bytes"
   OR out MATCHES "text2.txt: note")
  message(FATAL_ERROR "unreadable file: ${out}")
endif()

# An own text in a folder that leaves everything else out, packed and run
# from elsewhere with no flag but the headless ones: the same frames as the
# folder gives.
file(WRITE ${WORK}/own/text2.txt "our own issue\n\nwritten for the club.\n")
run(0 ${GLASSMAG} --check-assets ${WORK}/own)
if(NOT out MATCHES "title.png: note: not in the folder")
  message(FATAL_ERROR "missing files are not reported: ${out}")
endif()
file(MAKE_DIRECTORY ${WORK}/packed)
run(0 ${GLASSMAG} --assets ${WORK}/own --pack ${WORK}/packed/club-mag)
run_digest(own ${GLASSMAG} --assets ${WORK}/own)
file(REMOVE_RECURSE ${WORK}/own)
run_digest(packed ${WORK}/packed/club-mag)
if(NOT digest_packed STREQUAL digest_own OR digest_own STREQUAL digest_embedded)
  message(FATAL_ERROR "packed program: ${digest_packed}, own folder: ${digest_own}, embedded: ${digest_embedded}")
endif()

# The packed program says which set it carries; cut short or extended it is
# refused with a message and never runs the stock magazine; --pack keeps a
# file that is in the way unless told otherwise.
run(0 ${WORK}/packed/club-mag --version)
if(NOT out MATCHES "packed magazine: the set \"own\", [0-9]+ files, [0-9]+ bytes, CRC-32 [0-9a-f]+")
  message(FATAL_ERROR "--version of a packed program: ${out}")
endif()
# A packed magazine's set cannot change: --watch is refused and says why.
run(2 ${WORK}/packed/club-mag --assets ${WORK}/own --watch)
if(NOT out MATCHES "--watch follows a folder while you edit it, and this packed magazine carries its set inside")
  message(FATAL_ERROR "--watch on a packed program: ${out}")
endif()
execute_process(COMMAND head -c -1 ${WORK}/packed/club-mag OUTPUT_FILE ${WORK}/packed/cut RESULT_VARIABLE rc)
file(COPY ${WORK}/packed/club-mag DESTINATION ${WORK}/packed/longer FILE_PERMISSIONS OWNER_READ OWNER_EXECUTE)
file(APPEND ${WORK}/packed/longer/club-mag "\n")
file(CHMOD ${WORK}/packed/cut PERMISSIONS OWNER_READ OWNER_EXECUTE)
foreach(case "cut|1 byte is missing at its end" "longer/club-mag|1 byte was added after its end")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 file)
  list(GET case 1 says)
  run(1 ${WORK}/packed/${file} --headless --frames 10)
  if(NOT out MATCHES "this packed magazine is damaged: ${says}" OR out MATCHES "frames=")
    message(FATAL_ERROR "damaged packed program ${file}: ${out}")
  endif()
endforeach()
file(WRITE ${WORK}/packed/notes.txt "mine")
run(2 ${GLASSMAG} --assets ${WORK}/raw --pack ${WORK}/packed/notes.txt)
file(READ ${WORK}/packed/notes.txt kept)
if(NOT out MATCHES "notes.txt: a file is there already; nothing written \\(give --force to replace it\\)" OR NOT kept STREQUAL "mine")
  message(FATAL_ERROR "--pack over a file: ${out}")
endif()
