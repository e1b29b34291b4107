# add_phonesim_plugin(NAME SOURCES file... [COMPILE_OPTIONS opt...]): builds NAME.so, a
# phonesim plugin, for the host, against the kit's phonesim/plugin.h. An applet project is
# configured for the ARM compiler, so the plugin is built by the host's own compilers (cc and
# c++, or APPLETKIT_HOST_CC / APPLETKIT_HOST_CXX) through custom commands; add_applet_test's
# PLUGINS takes the target's name.
function(add_phonesim_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 PLUGIN "" "" "SOURCES;COMPILE_OPTIONS")
  if(PLUGIN_UNPARSED_ARGUMENTS OR NOT PLUGIN_SOURCES)
    message(FATAL_ERROR "add_phonesim_plugin(${name} SOURCES file... [COMPILE_OPTIONS opt...])")
  endif()
  if(NOT APPLETKIT_PLUGIN_INCLUDE_DIR OR NOT EXISTS "${APPLETKIT_PLUGIN_INCLUDE_DIR}/phonesim/plugin.h")
    message(FATAL_ERROR "add_phonesim_plugin(${name}): phonesim/plugin.h is not under "
                        "APPLETKIT_PLUGIN_INCLUDE_DIR (${APPLETKIT_PLUGIN_INCLUDE_DIR})")
  endif()
  if(NOT APPLETKIT_HOST_CC)
    find_program(APPLETKIT_HOST_CC NAMES cc gcc clang NO_CMAKE_FIND_ROOT_PATH)
  endif()
  if(NOT APPLETKIT_HOST_CXX)
    find_program(APPLETKIT_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH)
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${name}_plugin")
  set(flags -fPIC -fvisibility=hidden -O2 -g -Wall -Wextra ${PLUGIN_COMPILE_OPTIONS}
            "-I${APPLETKIT_PLUGIN_INCLUDE_DIR}")
  set(objects "")
  set(linker "${APPLETKIT_HOST_CC}")
  foreach(source IN LISTS PLUGIN_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(stem "${source}" NAME)
    if(source MATCHES "\\.c$")
      set(compiler "${APPLETKIT_HOST_CC}")
      set(std -std=c99)
    else()
      set(compiler "${APPLETKIT_HOST_CXX}")
      set(std -std=c++20)
      set(linker "${APPLETKIT_HOST_CXX}")
    endif()
    if(NOT compiler)
      message(FATAL_ERROR "add_phonesim_plugin(${name}): no host compiler for ${source}")
    endif()
    set(object "${dir}/${stem}.o")
    add_custom_command(
      OUTPUT "${object}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
      COMMAND "${compiler}" ${std} ${flags} -MD -MF "${object}.d" -c "${source}" -o "${object}"
      DEPENDS "${source}" "${APPLETKIT_PLUGIN_INCLUDE_DIR}/phonesim/plugin.h"
      DEPFILE "${object}.d"
      COMMENT "phonesim plugin ${name}: ${stem} (host)"
      VERBATIM)
    list(APPEND objects "${object}")
  endforeach()
  set(library "${CMAKE_CURRENT_BINARY_DIR}/${name}.so")
  add_custom_command(
    OUTPUT "${library}"
    COMMAND "${linker}" -shared -o "${library}" ${objects}
    DEPENDS ${objects}
    COMMENT "phonesim plugin ${name}.so"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${library}")
  set_target_properties(${name} PROPERTIES APPLETKIT_PLUGIN_FILE "${library}")
endfunction()
