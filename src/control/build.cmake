# The libFuzzer program for the scripts' Lua module (needs clang): -DTANDEMO_FUZZ=ON, built
# by tests/fuzz/build_fuzzer.sh script.
if(TANDEMO_FUZZ)
  add_executable(script_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/script_fuzzer.cpp)
  target_compile_options(script_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(script_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_libraries(script_fuzzer PRIVATE tandemo_core)
endif()
