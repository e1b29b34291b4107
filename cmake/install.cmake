# The installed kit (cmake --install) and its Debian package (cpack -G DEB). Layout under the
# prefix P:
#   P/bin/                          elfslim, phonesim, pic88, bcfg, applet-kit
#   P/lib/cmake/AppletKit/          the CMake package: config, version, add_applet and its helpers
#   P/share/applet-kit/             the ARM toolchain file
#   P/share/applet-kit/runtime/     the applet runtime: headers, sources, service table, link scripts
#   P/share/applet-kit/templates/   what `applet-kit new` copies
#   P/include/phonesim/plugin.h     the C API of phonesim's plugins
#   P/share/doc/applet-kit/         firmware.md
# The package finds everything relative to its own place, so the tree may be moved.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(kit_share "${CMAKE_INSTALL_DATADIR}/applet-kit")
# Not CMAKE_INSTALL_LIBDIR, which may be a multiarch folder: the package's config file climbs
# exactly three levels from its folder to the prefix.
set(kit_cmake "lib/cmake/AppletKit")

# The programs are installed stripped: their debug information names the build tree and is
# most of their size, and only a debugger reads it. `cmake --install` strips only when given
# --strip, so the default install turns stripping on first; `--component debug` installs the
# same programs unstripped, over the stripped ones:
#   cmake --install build --prefix P                      stripped
#   cmake --install build --prefix P --component debug    bin/ unstripped, for a debugger
set(kit_programs elfslim phonesim_program pic88 bcfg)
if(TARGET phonesim_window_program)
  list(APPEND kit_programs phonesim_window_program)
endif()
install(CODE "set(CMAKE_INSTALL_DO_STRIP 1)")
install(TARGETS ${kit_programs} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS ${kit_programs} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT debug EXCLUDE_FROM_ALL)
install(PROGRAMS "${PROJECT_SOURCE_DIR}/kit/applet-kit" DESTINATION "${CMAKE_INSTALL_BINDIR}")

install(FILES
  "${PROJECT_SOURCE_DIR}/cmake/AppletKit/AppletKitConfig.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/AppletKit/AppletKitFunctions.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/AppletKit/run_applet_test.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/AppletKit/coverage_report.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/AppletKit/check_image.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/AppletKit/applet_services.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/AppletKit/phonesim_plugins.cmake"
  DESTINATION "${kit_cmake}")
install(FILES "${PROJECT_SOURCE_DIR}/phonesim/include/phonesim/plugin.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/phonesim")
install(PROGRAMS "${PROJECT_SOURCE_DIR}/cmake/AppletKit/applet_link.sh" DESTINATION "${kit_cmake}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/AppletKitConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES "${PROJECT_BINARY_DIR}/AppletKitConfigVersion.cmake" DESTINATION "${kit_cmake}")

install(FILES "${PROJECT_SOURCE_DIR}/cmake/arm-none-eabi.cmake" DESTINATION "${kit_share}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/applets/runtime/" DESTINATION "${kit_share}/runtime")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/kit/templates/" DESTINATION "${kit_share}/templates")
install(FILES "${PROJECT_SOURCE_DIR}/docs/firmware.md" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/applet-kit")

# The Debian package: cpack -G DEB in the build folder makes applet-kit_<version>_amd64.deb.
# The libraries the programs link are found by dpkg-shlibdeps; the rest is what the kit
# needs to build and run applets: the ARM compiler, CMake with a build tool, the font.
set(CPACK_PACKAGE_NAME "applet-kit")
set(CPACK_PACKAGE_VENDOR "applet kit")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Kit for phone applets: templates, ARM runtime, image reducer and phone simulator")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)  # the programs without their debug information
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Applet kit developers <applet-kit@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gcc-arm-none-eabi, binutils-arm-none-eabi, cmake (>= 3.25), make | ninja-build, fonts-terminus-otb")
set(CPACK_GENERATOR DEB)
include(CPack)
