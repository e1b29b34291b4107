# Runs one phonesim scenario file on an applet image, as CTest's test of it:
#   cmake -DPHONESIM=... -DIMAGE=... -DSCENARIO=... [-DDRIVE=N -DDRIVE_SOURCE=DIR -DDRIVE_COPY=DIR] -P run_scenario.cmake
# A drive is given to the phone as a fresh copy of DRIVE_SOURCE, so that what the applet writes
# never lands in the source tree and every run starts from the same files. The run is strict:
# a warning fails it as a failed expectation does, and phonesim's exit status is the verdict.
foreach(var PHONESIM IMAGE SCENARIO)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_scenario.cmake needs -D${var}=...")
  endif()
endforeach()
set(drive_args)
if(DEFINED DRIVE_SOURCE)
  file(REMOVE_RECURSE "${DRIVE_COPY}")
  file(MAKE_DIRECTORY "${DRIVE_COPY}")
  file(COPY "${DRIVE_SOURCE}/" DESTINATION "${DRIVE_COPY}")
  set(drive_args --drive "${DRIVE}=${DRIVE_COPY}")
endif()
# scripts/regenerate_goldens.sh sets this to rewrite the scenarios' screen goldens.
set(update_args)
if("$ENV{PHONESIM_REGENERATE_GOLDENS}" STREQUAL "1")
  set(update_args --update-goldens)
endif()
execute_process(COMMAND "${PHONESIM}" --strict ${update_args} ${drive_args} "${IMAGE}" --script "${SCENARIO}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "phonesim ended with exit status ${status} (1 the applet faulted, 2 bad arguments or "
                      "image, 3 an expectation failed or a warning under --strict)")
endif()
