# Runs one applet test made by add_applet_test: the simulator on one image with one script.
#   cmake -DPHONESIM=... -DIMAGE=... [-DSYMBOLS=full.elf] -DSCRIPT=... -DDRIVES="N=DIR[:ro]|..."
#         -DSCRATCH=dir -P run_applet_test.cmake
# SYMBOLS, the full image of a reduced IMAGE, lets its faults and warnings name source lines.
# A writable drive is copied into SCRATCH first, so that a run never changes the project's
# files and every run starts from the same drive. --strict makes a warning (a block, a file,
# a playback left behind) fail the run as a fault does.
if(NOT EXISTS "${IMAGE}")
  message(FATAL_ERROR "${IMAGE} does not exist: build the project first")
endif()

set(args "${IMAGE}" --strict --script "${SCRIPT}")
if(SYMBOLS)
  list(APPEND args --symbols "${SYMBOLS}")
endif()
if("$ENV{PHONESIM_REGENERATE_GOLDENS}" STREQUAL "1")
  list(APPEND args --update-goldens)
endif()

file(REMOVE_RECURSE "${SCRATCH}")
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

list(JOIN args " " shown)
message(STATUS "phonesim ${shown}")
execute_process(COMMAND "${PHONESIM}" ${args} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  if(rc EQUAL 3)
    set(why "an expectation failed")
  elseif(rc EQUAL 1)
    set(why "the applet faulted, or left something behind")
  elseif(rc EQUAL 2)
    set(why "bad arguments, a bad script or an image that cannot be loaded")
  else()
    set(why "${rc}")
  endif()
  message(FATAL_ERROR "phonesim ended with status ${rc}: ${why}")
endif()
