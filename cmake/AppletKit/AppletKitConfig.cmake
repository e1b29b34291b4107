# The AppletKit package: the installed kit as a project's build sees it.
#
#   cmake_minimum_required(VERSION 3.25)
#   find_package(AppletKit 1.0 REQUIRED)   # before project(): it chooses the ARM compiler
#   project(myapp LANGUAGES C CXX ASM)
#   enable_testing()
#   add_applet(myapp SOURCES myapp.cpp)
#   add_applet_test(myapp SCRIPT tests/myapp.phonesim)
#   add_phonesim_plugin(myplugin SOURCES plugin/myplugin.c)   # services the kit does not know
#
# A package needs no compiler, so it may run before project(); it then sets
# CMAKE_TOOLCHAIN_FILE to the kit's ARM toolchain file, and project() probes arm-none-eabi-gcc.
# A toolchain file the project or the command line names already is kept.
#
# Every path is found from this file's own place (PREFIX/lib/cmake/AppletKit), so the kit
# works wherever the installed tree is moved.

get_filename_component(APPLETKIT_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

set(APPLETKIT_TOOLCHAIN_FILE "${APPLETKIT_PREFIX}/share/applet-kit/arm-none-eabi.cmake")
set(APPLETKIT_RUNTIME_DIR "${APPLETKIT_PREFIX}/share/applet-kit/runtime")
set(APPLETKIT_PIC88 "${APPLETKIT_PREFIX}/bin/pic88")
set(APPLETKIT_ELFSLIM "${APPLETKIT_PREFIX}/bin/elfslim")
set(APPLETKIT_PHONESIM "${APPLETKIT_PREFIX}/bin/phonesim")
set(APPLETKIT_PLUGIN_INCLUDE_DIR "${APPLETKIT_PREFIX}/include")

foreach(file IN ITEMS APPLETKIT_TOOLCHAIN_FILE APPLETKIT_PIC88 APPLETKIT_ELFSLIM APPLETKIT_PHONESIM)
  if(NOT EXISTS "${${file}}")
    set(AppletKit_FOUND FALSE)
    set(AppletKit_NOT_FOUND_MESSAGE "the kit at ${APPLETKIT_PREFIX} is incomplete: ${${file}} is missing")
    return()
  endif()
endforeach()

# No language is enabled before the first project() (CMAKE_PROJECT_NAME would not tell: it is
# cached, so a second configure sees it before project() runs again).
get_property(_appletkit_languages GLOBAL PROPERTY ENABLED_LANGUAGES)
if(NOT _appletkit_languages)
  # Before project(): choose the compiler.
  if(NOT CMAKE_TOOLCHAIN_FILE)
    set(CMAKE_TOOLCHAIN_FILE "${APPLETKIT_TOOLCHAIN_FILE}" CACHE FILEPATH
        "The ARM toolchain of the applet kit" FORCE)
  endif()
elseif(NOT CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "find_package(AppletKit) comes after project() here, so the project "
          "was set up for the host's compiler. Move it before project(): it sets the ARM "
          "toolchain (${APPLETKIT_TOOLCHAIN_FILE}). Delete the build folder afterwards.")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/AppletKitFunctions.cmake")
