# The libFuzzer programs (clang, -DTANDEMO_FUZZ=ON), one per parser of outside input; built
# and run in turn by tests/fuzz/run_fuzzers.sh (`make fuzz SECONDS=N`).
set(TANDEMO_FUZZERS command_line gdb_packet snapshot input_script database_file settings
    serial_target gdb_address script)
target_compile_options(tandemo_core PRIVATE -fsanitize=fuzzer-no-link)
foreach(fuzzer ${TANDEMO_FUZZERS})
  add_executable(${fuzzer}_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${fuzzer}_fuzzer.cpp)
  target_compile_options(${fuzzer}_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(${fuzzer}_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${fuzzer}_fuzzer PRIVATE tandemo_core tandemo_test_support)
  set_target_properties(${fuzzer}_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()
add_custom_target(fuzzers DEPENDS tandemo)
foreach(fuzzer ${TANDEMO_FUZZERS})
  add_dependencies(fuzzers ${fuzzer}_fuzzer)
endforeach()
# The demo firmware's application and ROM give seeds too (hello.prc, exported databases).
if(TARGET firmware)
  add_dependencies(fuzzers firmware)
endif()
