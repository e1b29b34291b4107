# The one way an applet is built and tested, used by the kit's own applets and, through the
# installed AppletKit package, by every author's project.
#
#   add_applet(NAME SOURCES file... [SETTINGS] [INITIALISED_DATA] [PICTURES a.png...]
#              [SERVICES my_services.inc])
#   add_applet_test(NAME SCRIPT file [DRIVE N=DIR[:ro]]... [IMAGES full|reduced|both]
#                   [PLUGINS target-or-file...])
#   add_phonesim_plugin(NAME SOURCES file...)
#
# With the project option APPLET_COVERAGE=ON every add_applet_test scenario writes its line
# coverage, and the target `coverage` merges what the last ctest run wrote into
# coverage/coverage.info with an HTML report in coverage/html (genhtml, when installed).
#
# Whoever includes this file sets, before the first add_applet:
#   APPLETKIT_RUNTIME_DIR  the runtime's sources, headers and link scripts
#   APPLETKIT_PIC88        the PNG to 0x88 picture converter (needed only for PICTURES)
#   APPLETKIT_ELFSLIM      the image reducer (empty: no reduced image is made)
#   APPLETKIT_PHONESIM     the simulator the tests run (a path or a generator expression)
# and may set APPLETKIT_OUTPUT_DIR (default: the build folder of the calling CMakeLists.txt) and
# APPLETKIT_PLUGIN_INCLUDE_DIR (where phonesim/plugin.h lies, for add_phonesim_plugin).
# The compiler and linker options sit on the INTERFACE target applet_kit_options, which the
# runtime passes on to every applet that links it, so no folder-level option is needed.

set(APPLETKIT_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")
option(APPLET_COVERAGE "add_applet_test's scenarios write their line coverage; the target coverage merges it" OFF)
include("${CMAKE_CURRENT_LIST_DIR}/applet_services.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/phonesim_plugins.cmake")

# Creates the option target and the runtime, once per project. Needs the ARM compilers, so it
# runs at the first add_applet, after project().
function(_applet_kit_setup)
  if(TARGET applet_runtime)
    return()
  endif()
  if(NOT CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
    message(FATAL_ERROR "add_applet: applets are ARM code, but this project's compiler is "
            "${CMAKE_CXX_COMPILER}. Call find_package(AppletKit) before project(): it sets "
            "the ARM toolchain (or configure with -DCMAKE_TOOLCHAIN_FILE=${APPLETKIT_TOOLCHAIN_FILE}).")
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  foreach(lang C CXX ASM)
    if(NOT lang IN_LIST languages)
      message(FATAL_ERROR "add_applet: the project needs the languages C, CXX and ASM "
                          "(project(NAME LANGUAGES C CXX ASM))")
    endif()
  endforeach()

  # ARM state (the service stubs need ARM's SWI; the firmware calls handlers as ARM code) on
  # an ARMv5TE core, which has no movw/movt: every address is loaded from a literal word, and
  # a literal word is what a load-time relocation can fix. Non-PIC code linked -pie then needs
  # nothing but R_ARM_RELATIVE relocations.
  add_library(applet_kit_options INTERFACE)
  target_compile_options(applet_kit_options INTERFACE
    -marm -march=armv5te -mfloat-abi=soft
    -Os -fno-shrink-wrap  # one push/pop per routine is smaller than split return paths
    -ffreestanding -fno-pic -fno-pie -fno-common
    -ffunction-sections -fdata-sections
    -fno-unwind-tables -fno-asynchronous-unwind-tables
    -Wall -Wextra
    "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti;-fno-threadsafe-statics;-fno-use-cxa-atexit>")
  target_link_options(applet_kit_options INTERFACE
    -nostdlib -marm -march=armv5te
    -Wl,-pie -Wl,--no-dynamic-linker
    -Wl,--gc-sections
    -Wl,-z,max-page-size=4 -Wl,-z,common-page-size=4  # no page gaps in the file
    -Wl,-z,notext                                     # literal pools are text relocations
    -Wl,--hash-style=sysv -Wl,--build-id=none
    -Wl,--no-undefined)

  add_library(applet_runtime OBJECT
    "${APPLETKIT_RUNTIME_DIR}/firmware.S"
    "${APPLETKIT_RUNTIME_DIR}/csm_start.S"
    "${APPLETKIT_RUNTIME_DIR}/csm.cpp"
    "${APPLETKIT_RUNTIME_DIR}/config_load.cpp"
    "${APPLETKIT_RUNTIME_DIR}/helpers.cpp"
    "${APPLETKIT_RUNTIME_DIR}/page.cpp")
  target_include_directories(applet_runtime PUBLIC "${APPLETKIT_RUNTIME_DIR}")
  target_link_libraries(applet_runtime PUBLIC applet_kit_options)
  # Every applet and the runtime carry -g's DWARF lines and call frames, for gdb and phonesim's
  # source-level reports and coverage. They stay in the full image: -g changes no code, and the
  # link launcher links the reduced image's input without them. A project that wants none sets
  # APPLETKIT_DEBUG_INFO to OFF before its first add_applet.
  if(NOT DEFINED APPLETKIT_DEBUG_INFO OR APPLETKIT_DEBUG_INFO)
    target_compile_options(applet_kit_options INTERFACE -g)
  endif()
  set_target_properties(applet_runtime PROPERTIES
    CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
endfunction()

# Converts each picture with pic88 and makes one assembly file that carries them all as
# constant data: picture a.png becomes `extern "C" const uint8_t picture_a[];`.
function(_applet_kit_pictures name out_var)
  if(NOT APPLETKIT_PIC88)
    message(FATAL_ERROR "add_applet(${name} PICTURES ...): APPLETKIT_PIC88 is not set")
  endif()
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${name}_pictures.S")
  set(text "@ Generated by add_applet from the applet's PICTURES; each is 0x88 picture data.\n")
  set(pics "")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${name}_pictures")
  foreach(png IN LISTS ARGN)
    get_filename_component(png "${png}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(stem "${png}" NAME_WE)
    string(MAKE_C_IDENTIFIER "${stem}" stem)
    set(pic "${CMAKE_CURRENT_BINARY_DIR}/${name}_pictures/${stem}.pic")
    add_custom_command(
      OUTPUT "${pic}"
      COMMAND "${APPLETKIT_PIC88}" encode "${png}" "${pic}"
      DEPENDS "${png}"
      COMMENT "pic88 ${stem}"
      VERBATIM)
    list(APPEND pics "${pic}")
    string(APPEND text
      "        .section .rodata.picture_${stem}, \"a\", %progbits\n"
      "        .global picture_${stem}\n"
      "        .type   picture_${stem}, %object\n"
      "        .balign 4\n"
      "picture_${stem}:\n"
      "        .incbin \"${pic}\"\n"
      "        .size   picture_${stem}, . - picture_${stem}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${asm}" CONTENT "${text}" @ONLY)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${pics}")
  set(${out_var} "${asm}" PARENT_SCOPE)
endfunction()

# add_applet(NAME SOURCES file... [SETTINGS] [INITIALISED_DATA] [PICTURES a.png...]
#            [SERVICES my_services.inc])
# Cross-builds NAME.elf with the runtime and libgcc, checks it (only PT_LOAD and PT_DYNAMIC
# headers, only relative relocations) and, when elfslim is known, reduces it into
# NAME_new.elf with elfslim's dump in NAME.log. SETTINGS puts section .config in a last load
# segment of its own; INITIALISED_DATA allows .data, which otherwise fails the link. SERVICES
# names the applet's own services (applet_services.cmake), bound in applet_services.h.
function(add_applet name)
  cmake_parse_arguments(PARSE_ARGV 1 APPLET "SETTINGS;INITIALISED_DATA" "SERVICES" "SOURCES;PICTURES")
  if(APPLET_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_applet(${name}): unknown arguments ${APPLET_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT APPLET_SOURCES)
    message(FATAL_ERROR "add_applet(${name}): no SOURCES")
  endif()
  _applet_kit_setup()
  set(runtime "${APPLETKIT_RUNTIME_DIR}")
  if(APPLET_SETTINGS)
    set(script "${runtime}/applet_settings.ld")
  else()
    set(script "${runtime}/applet.ld")
  endif()
  if(APPLET_PICTURES)
    _applet_kit_pictures(${name} pictures_asm ${APPLET_PICTURES})
    list(APPEND APPLET_SOURCES "${pictures_asm}")
  endif()
  if(DEFINED APPLETKIT_OUTPUT_DIR)
    set(out_dir "${APPLETKIT_OUTPUT_DIR}")
  else()
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}")
  endif()

  # The runtime's objects come after the applet's own, which fixes the image's layout.
  add_executable(${name} ${APPLET_SOURCES} $<TARGET_OBJECTS:applet_runtime>)
  # A division or another helper the compiler calls out to links from libgcc.
  target_link_libraries(${name} PRIVATE applet_runtime gcc)
  if(APPLET_SERVICES)
    _applet_kit_services(${name} "${APPLET_SERVICES}" services_dir)
    target_include_directories(${name} PRIVATE "${services_dir}")
  endif()
  # -L first: ld reads the script as it meets -T, and the script INCLUDEs its parts by name.
  target_link_options(${name} PRIVATE "-Wl,-L,${runtime}" "-Wl,-T,${script}")
  if(APPLET_INITIALISED_DATA)
    target_link_options(${name} PRIVATE "-Wl,--defsym=APPLET_INITIALISED_DATA=1")
  endif()
  set_target_properties(${name} PROPERTIES
    CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
    SUFFIX ".elf"
    RULE_LAUNCH_LINK "${APPLETKIT_CMAKE_DIR}/applet_link.sh"
    RUNTIME_OUTPUT_DIRECTORY "${out_dir}"
    LINK_DEPENDS "${script};${runtime}/applet_loaded.ld;${runtime}/applet_dynamic.ld;${APPLETKIT_CMAKE_DIR}/applet_link.sh")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DIMAGE=$<TARGET_FILE:${name}>
            -P "${APPLETKIT_CMAKE_DIR}/check_image.cmake"
    VERBATIM)
  if(APPLETKIT_ELFSLIM)
    # elfslim writes <image less ".elf">_new.elf beside its input and its dump to stdout.
    # A rule of its own rather than a step of the link, so that a new elfslim redoes it.
    # It reduces nodebug/NAME.elf, the image without -g's sections that the link launcher
    # writes beside the full one: the reduced image is the same with or without them.
    set(reduced "${out_dir}/${name}_new.elf")
    add_custom_command(
      OUTPUT "${reduced}" "${out_dir}/${name}.log"
      COMMAND sh -c "\"$0\" \"$1\" > \"$2\" && mv \"$3\" \"$4\"" "${APPLETKIT_ELFSLIM}"
              "${out_dir}/nodebug/${name}.elf" "${out_dir}/${name}.log" "${out_dir}/nodebug/${name}_new.elf"
              "${reduced}"
      DEPENDS ${name} "${APPLETKIT_ELFSLIM}"
      COMMENT "elfslim ${name}.elf"
      VERBATIM)
    add_custom_target(${name}_reduced ALL DEPENDS "${reduced}")
  endif()
  set_property(GLOBAL APPEND PROPERTY APPLETKIT_APPLETS ${name})
  set_property(GLOBAL PROPERTY APPLETKIT_IMAGE_DIR_${name} "${out_dir}")
endfunction()

# add_applet_test(NAME SCRIPT file|MONKEY N [DRIVE N=DIR[:ro]]... [IMAGES full|reduced|both]
#                 [PLUGINS target-or-file...])
# One CTest test per image of applet NAME (default: both), each running the simulator on the
# image with the script's steps; the test fails when the run faults, warns or an expectation
# fails. The tests are named NAME.<script name>.full and NAME.<script name>.reduced. They run
# in the script's folder, so the files the script names lie beside it. A writable drive is a
# fresh copy of DIR for every run; a read-only one (":ro") is used in place. What a failed check
# keeps (.actual, .diff) and the run's JUnit report go to applet_tests/<test>/ in the build
# folder (actual/ and junit.xml), never into the sources. With the environment variable
# PHONESIM_REGENERATE_GOLDENS=1 the runs rewrite the goldens instead.
# MONKEY N instead of SCRIPT runs phonesim's monkey: N random actions (seed 1), the test
# failing at a fault or warning, with the scenario it was shrunk to kept in the test's folder;
# the tests are named NAME.monkey.full and NAME.monkey.reduced.
# A project that builds its applets elsewhere names their folder in APPLETKIT_IMAGE_DIR.
# PLUGINS are loaded into each run (phonesim --plugin): targets of add_phonesim_plugin, or
# library files.
function(add_applet_test name)
  cmake_parse_arguments(PARSE_ARGV 1 TEST "" "SCRIPT;IMAGES;MONKEY" "DRIVE;PLUGINS")
  if(TEST_UNPARSED_ARGUMENTS OR (NOT TEST_SCRIPT AND NOT TEST_MONKEY) OR (TEST_SCRIPT AND TEST_MONKEY))
    message(FATAL_ERROR "add_applet_test(${name} SCRIPT file|MONKEY N [DRIVE N=DIR[:ro]]... "
                        "[IMAGES full|reduced|both] [PLUGINS target-or-file...])")
  endif()
  if(TEST_MONKEY AND NOT TEST_MONKEY MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "add_applet_test(${name}): MONKEY takes a count of actions, not ${TEST_MONKEY}")
  endif()
  if(NOT TEST_IMAGES)
    set(TEST_IMAGES both)
  endif()
  if(TEST_IMAGES STREQUAL "both")
    set(kinds full reduced)
  elseif(TEST_IMAGES MATCHES "^(full|reduced)$")
    set(kinds ${TEST_IMAGES})
  else()
    message(FATAL_ERROR "add_applet_test(${name}): IMAGES is full, reduced or both, not ${TEST_IMAGES}")
  endif()
  if(DEFINED APPLETKIT_IMAGE_DIR)
    set(image_dir "${APPLETKIT_IMAGE_DIR}")
  else()
    get_property(image_dir GLOBAL PROPERTY APPLETKIT_IMAGE_DIR_${name})
    if(NOT image_dir)
      message(FATAL_ERROR "add_applet_test(${name}): no applet ${name}; call add_applet first")
    endif()
  endif()
  if(NOT APPLETKIT_PHONESIM)
    message(FATAL_ERROR "add_applet_test(${name}): APPLETKIT_PHONESIM is not set")
  endif()
  if(TEST_MONKEY)
    set(script "")
    set(script_dir "${CMAKE_CURRENT_BINARY_DIR}")
    set(stem monkey)
  else()
    get_filename_component(script "${TEST_SCRIPT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(script_dir "${script}" DIRECTORY)
    get_filename_component(stem "${script}" NAME_WE)
  endif()

  set(drives "")
  foreach(drive IN LISTS TEST_DRIVE)
    if(NOT drive MATCHES "^([0-9])=(.+)$")
      message(FATAL_ERROR "add_applet_test(${name}): DRIVE ${drive} is not N=DIR[:ro]")
    endif()
    set(number "${CMAKE_MATCH_1}")
    set(dir "${CMAKE_MATCH_2}")
    set(ro "")
    if(dir MATCHES "^(.+):ro$")
      set(dir "${CMAKE_MATCH_1}")
      set(ro ":ro")
    endif()
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND drives "${number}=${dir}${ro}")
  endforeach()
  string(REPLACE ";" "|" drives "${drives}")
  set(plugins "")
  foreach(plugin IN LISTS TEST_PLUGINS)
    if(TARGET "${plugin}")
      get_target_property(file "${plugin}" APPLETKIT_PLUGIN_FILE)
      if(NOT file)
        message(FATAL_ERROR "add_applet_test(${name}): PLUGINS ${plugin} is a target, but not one of add_phonesim_plugin")
      endif()
    else()
      get_filename_component(file "${plugin}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    list(APPEND plugins "${file}")
  endforeach()
  string(REPLACE ";" "|" plugins "${plugins}")

  foreach(kind IN LISTS kinds)
    set(test "${name}.${stem}.${kind}")
    set(scratch "${CMAKE_CURRENT_BINARY_DIR}/applet_tests/${test}")
    if(APPLET_COVERAGE)
      _applet_kit_coverage_of("${scratch}/coverage.info")
    endif()
    # The reduced image's run names its source through the full image's symbols.
    set(symbols "")
    if(kind STREQUAL "full")
      set(image "${image_dir}/${name}.elf")
    else()
      set(image "${image_dir}/${name}_new.elf")
      set(symbols "${image_dir}/${name}.elf")
    endif()
    add_test(NAME "${test}"
      COMMAND ${CMAKE_COMMAND}
        "-DPHONESIM=${APPLETKIT_PHONESIM}"
        "-DIMAGE=${image}"
        "-DSYMBOLS=${symbols}"
        "-DSCRIPT=${script}"
        "-DMONKEY=${TEST_MONKEY}"
        "-DDRIVES=${drives}"
        "-DPLUGINS=${plugins}"
        "-DCOVERAGE=${APPLET_COVERAGE}"
        "-DSCRATCH=${scratch}"
        -P "${APPLETKIT_CMAKE_DIR}/run_applet_test.cmake"
      WORKING_DIRECTORY "${script_dir}")
    if(TEST_MONKEY)
      set_tests_properties("${test}" PROPERTIES LABELS "monkey;${name}")
    else()
      set_tests_properties("${test}" PROPERTIES LABELS "scenario;${name}")
    endif()
  endforeach()
endfunction()

# APPLET_COVERAGE: notes the tracefile a scenario writes, and has the target `coverage` made once
# the project's top folder is read, with every scenario's file known by then.
function(_applet_kit_coverage_of info)
  set_property(GLOBAL APPEND PROPERTY APPLETKIT_COVERAGE_FILES "${info}")
  get_property(deferred GLOBAL PROPERTY APPLETKIT_COVERAGE_TARGET)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY APPLETKIT_COVERAGE_TARGET ON)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _applet_kit_coverage_target)
  endif()
endfunction()

function(_applet_kit_coverage_target)
  if(TARGET coverage)
    message(FATAL_ERROR "APPLET_COVERAGE: the project has a target named coverage already; the kit's "
                        "coverage report needs that name")
  endif()
  get_property(infos GLOBAL PROPERTY APPLETKIT_COVERAGE_FILES)
  set(out "${CMAKE_BINARY_DIR}/coverage")
  list(JOIN infos "\n" text)
  file(WRITE "${out}/scenarios.txt" "${text}\n")
  add_custom_target(coverage
    COMMAND ${CMAKE_COMMAND} "-DLIST=${out}/scenarios.txt" "-DOUTPUT=${out}"
            -P "${APPLETKIT_CMAKE_DIR}/coverage_report.cmake"
    COMMENT "Merging the scenarios' coverage"
    VERBATIM)
endfunction()
