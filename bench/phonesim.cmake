# Benchmark of the phone simulator on the real plugin images. It reads them from the build's
# applet folder, or from the folder named by the environment variable KIT_APPLET_DIR.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(plugin_messages ${CMAKE_CURRENT_LIST_DIR}/plugin_messages.cpp)
  target_link_libraries(plugin_messages PRIVATE phonesim benchmark::benchmark)
  target_compile_definitions(plugin_messages PRIVATE KIT_APPLET_DIR="${KIT_APPLET_DIR}")
  if(TARGET applet_images)
    add_dependencies(plugin_messages applet_images)
  endif()
endif()

# The alarm applet's whole life, from the postponed start to the unload.
if(benchmark_FOUND)
  add_executable(alarm_life ${CMAKE_CURRENT_LIST_DIR}/alarm_life.cpp)
  target_link_libraries(alarm_life PRIVATE phonesim benchmark::benchmark)
  target_compile_definitions(alarm_life PRIVATE KIT_APPLET_DIR="${KIT_APPLET_DIR}")
  if(TARGET applet_images)
    add_dependencies(alarm_life applet_images)
  endif()
endif()

# A reset phone against a new one.
if(benchmark_FOUND)
  add_executable(simulator_reset ${CMAKE_CURRENT_LIST_DIR}/simulator_reset.cpp)
  target_link_libraries(simulator_reset PRIVATE phonesim benchmark::benchmark)
  target_compile_definitions(simulator_reset PRIVATE KIT_APPLET_DIR="${KIT_APPLET_DIR}")
  if(TARGET applet_images)
    add_dependencies(simulator_reset applet_images)
  endif()
endif()

# What line coverage and the instruction profile cost a run, and reading an image's DWARF.
if(benchmark_FOUND)
  add_executable(observer_cost ${CMAKE_CURRENT_LIST_DIR}/observer_cost.cpp)
  target_link_libraries(observer_cost PRIVATE phonesim phonesim_debug benchmark::benchmark)
  target_compile_definitions(observer_cost PRIVATE KIT_APPLET_DIR="${KIT_APPLET_DIR}")
  if(TARGET applet_images)
    add_dependencies(observer_cost applet_images)
  endif()
endif()
