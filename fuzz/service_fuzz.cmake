# libFuzzer target over the firmware's services with hostile arguments. One phone is reset
# between inputs, and keeps caches across resets (rendered glyphs, the CPU engine's page tables),
# so an input may end with more blocks allocated than it started with: per-input leak checks
# (-detect_leaks=1, the default) then scan all memory after many inputs and cost most of the
# speed; the leak check at exit (ASAN_OPTIONS=detect_leaks=1) still runs. Run, for example:
#   build-fuzz/fuzz/service_args_fuzz -seed=1 -max_len=512 -detect_leaks=0 -max_total_time=600 corpus/
add_executable(service_args_fuzz service_args_fuzz.cpp service_calls.cpp)
target_link_libraries(service_args_fuzz PRIVATE phonesim)
target_compile_options(service_args_fuzz PRIVATE ${fuzz_sanitizers})
target_link_options(service_args_fuzz PRIVATE ${fuzz_sanitizers})

# A short seeded run as a test. Without the per-input leak checks (see above) it takes a sixth
# of the time; a leaked block is still found by the check at exit.
add_test(NAME service_args_fuzz_smoke
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
          $<TARGET_FILE:service_args_fuzz> -runs=2000 -seed=1 -max_len=512 -detect_leaks=0)
