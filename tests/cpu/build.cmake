# The conformance runner over the shared single-instruction vectors.
find_package(nlohmann_json REQUIRED)
find_package(ZLIB REQUIRED)
add_executable(cpu_vectors ${CMAKE_CURRENT_SOURCE_DIR}/cpu/vectors/cpu_vectors.cpp)
target_link_libraries(cpu_vectors PRIVATE tandemo_core nlohmann_json::nlohmann_json ZLIB::ZLIB)
add_test(NAME cpu_vectors COMMAND cpu_vectors ${TANDEMO_SHARED_DIR}/cpu-vectors/68000)
set_tests_properties(cpu_vectors PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
