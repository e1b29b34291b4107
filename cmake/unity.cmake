# Unity builds: each target's sources are compiled a few at a time as one file, so the standard
# library's and GoogleTest's headers are read once for several sources. A fresh build of the
# kit's tests takes about a third of the CPU time it takes source by source.
#
# Sources are joined as written, so two of them in one target that give the same name to
# something of their own (in an anonymous namespace or static) do not compile together. Those
# stand alone, listed here; a new collision shows as "redefinition" or "ambiguous" in a unity
# build, and is mended by a more telling name or a line here. KIT_UNITY=OFF compiles every
# source alone, as a developer may prefer while changing one file again and again.
foreach(source IN ITEMS bcfg/commands.cpp phonesim/firmware/processes.cpp phonesim/cli/timeline_plot.cpp)
  get_filename_component(folder "${PROJECT_SOURCE_DIR}/${source}" DIRECTORY)
  # The property belongs to the folder whose CMakeLists.txt made the target.
  string(REGEX REPLACE "/(core|screen|firmware|debug|window|cli)$" "" folder "${folder}")
  set_source_files_properties("${PROJECT_SOURCE_DIR}/${source}" DIRECTORY "${folder}"
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
# Test sources that share such names (kCode, kBase, Outcome, parse helpers) with others of
# their program.
foreach(source IN ITEMS core/cpu_guard_test.cpp core/cpu_stack_test.cpp core/image_loader_test.cpp
                        cli/expect_parse_test.cpp cli/file_steps_test.cpp cli/gui_steps_test.cpp
                        cli/option_table_test.cpp cli/plot_step_test.cpp cli/runner_test.cpp
                        cli/phone_steps_test.cpp cli/screen_steps_test.cpp cli/step_table_test.cpp)
  if(BUILD_TESTING)
    set_source_files_properties("${PROJECT_SOURCE_DIR}/tests/phonesim/${source}"
                                DIRECTORY "${PROJECT_SOURCE_DIR}/tests/phonesim"
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endforeach()
