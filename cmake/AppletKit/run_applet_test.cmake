# Runs one applet test made by add_applet_test: the simulator on one image with one script.
#   cmake -DPHONESIM=... -DIMAGE=... [-DSYMBOLS=full.elf] -DSCRIPT=... -DDRIVES="N=DIR[:ro]|..."
#         -DSCRATCH=dir [-DPLUGINS="LIB.so|..."] [-DCOVERAGE=ON] -P run_applet_test.cmake
# SYMBOLS, the full image of a reduced IMAGE, lets its faults and warnings name source lines.
# With -DMONKEY=N instead of SCRIPT, the run is phonesim's monkey: N random actions, and the
# scenario it shrinks a failure to lands in SCRATCH/actual.
# A writable drive is copied into SCRATCH first, so that a run never changes the project's
# files and every run starts from the same drive. --strict makes a warning (a block, a file,
# a playback left behind) fail the run as a fault does. What a failed check keeps (.actual and
# .diff files) goes to SCRATCH/actual, and the run's JUnit report to SCRATCH/junit.xml, both in
# the build tree, never beside the scenario in the sources. COVERAGE writes the run's line
# coverage to SCRATCH/coverage.info, for the project's target `coverage`.
if(NOT EXISTS "${IMAGE}")
  message(FATAL_ERROR "${IMAGE} does not exist: build the project first")
endif()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(actual_dir "${SCRATCH}/actual")
set(junit "${SCRATCH}/junit.xml")
if(MONKEY)
  set(args "${IMAGE}" --monkey "${MONKEY}" --actual-dir "${actual_dir}" --junit "${junit}")
else()
  set(args "${IMAGE}" --strict --actual-dir "${actual_dir}" --junit "${junit}" --script "${SCRIPT}")
endif()
if(SYMBOLS)
  list(APPEND args --symbols "${SYMBOLS}")
endif()
if(COVERAGE)
  list(APPEND args --coverage "${SCRATCH}/coverage.info")
endif()
if("$ENV{PHONESIM_REGENERATE_GOLDENS}" STREQUAL "1")
  list(APPEND args --update-goldens)
endif()
# --strict turns the memory checker on; PHONESIM_NO_MEMCHECK=1 leaves it off, to measure its cost.
if("$ENV{PHONESIM_NO_MEMCHECK}" STREQUAL "1")
  list(APPEND args --no-memcheck)
endif()

string(REPLACE "|" ";" drives "${DRIVES}")
foreach(drive IN LISTS drives)
  string(REGEX MATCH "^([0-9])=(.+)$" _ "${drive}")
  set(number "${CMAKE_MATCH_1}")
  set(dir "${CMAKE_MATCH_2}")
  if(dir MATCHES ":ro$")
    list(APPEND args --drive "${drive}")
  else()
    set(copy "${SCRATCH}/drive${number}")
    file(MAKE_DIRECTORY "${copy}")
    if(IS_DIRECTORY "${dir}")
      file(COPY "${dir}/" DESTINATION "${copy}")
    endif()
    list(APPEND args --drive "${number}=${copy}")
  endif()
endforeach()

string(REPLACE "|" ";" plugins "${PLUGINS}")
foreach(plugin IN LISTS plugins)
  list(APPEND args --plugin "${plugin}")
endforeach()

list(JOIN args " " shown)
message(STATUS "phonesim ${shown}")
# Both streams are taken whole and shown one after the other, so that an error line never lands
# in the middle of a line of the run's report.
execute_process(COMMAND "${PHONESIM}" ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT out STREQUAL "")
  message("${out}")
endif()
if(NOT err STREQUAL "")
  message("${err}")
endif()
if(rc EQUAL 0)
  return()
endif()

# The status and its cause, each on a line of its own: the first thing phonesim said went wrong
# (the expectation that did not hold, the warning that failed --strict, the fault).
if(rc EQUAL 1)
  set(meaning "the applet faulted")
elseif(rc EQUAL 2)
  set(meaning "bad arguments, a bad script, or an image or file that cannot be used")
elseif(rc EQUAL 3)
  set(meaning "an expectation failed, or --strict met a warning")
else()
  set(meaning "phonesim itself failed")
endif()
set(cause "")
string(REPLACE "\n" ";" lines "${err}")
foreach(line IN LISTS lines)
  if(line MATCHES "^phonesim: waiting for GDB")
    continue()
  endif()
  if(line MATCHES "^phonesim: (.*)$")
    set(cause "${CMAKE_MATCH_1}")
    break()
  endif()
endforeach()
if(cause STREQUAL "")
  set(cause "(phonesim said nothing on its error stream)")
endif()
set(kept "")
file(GLOB kept_files "${actual_dir}/*")
if(kept_files)
  set(kept "\nkept: ${actual_dir}")
endif()
message("phonesim ended with status ${rc}: ${meaning}\ncause: ${cause}${kept}\nreport: ${junit}")
message(FATAL_ERROR "phonesim ended with status ${rc}")
