# The handler lists are generated from the instruction descriptions by a build-time tool
# and compiled into the core in several parts, so that the build parallelises.
set(TANDEMO_HANDLER_PARTS 8)
add_executable(tandemo_handler_generator
  ${CMAKE_CURRENT_SOURCE_DIR}/src/cpu/generator/handler_generator.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/cpu/instruction_descriptions.cpp)
target_include_directories(tandemo_handler_generator PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

# The generator is a host tool, not part of the core.
get_target_property(tandemo_core_sources tandemo_core SOURCES)
list(FILTER tandemo_core_sources EXCLUDE REGEX "/src/cpu/generator/")
set_property(TARGET tandemo_core PROPERTY SOURCES ${tandemo_core_sources})

set(handler_dir ${CMAKE_CURRENT_BINARY_DIR}/generated/cpu)
set(handler_sources ${handler_dir}/handler_lists.cpp)
math(EXPR last_part "${TANDEMO_HANDLER_PARTS} - 1")
foreach(part RANGE ${last_part})
  list(APPEND handler_sources ${handler_dir}/handler_list_${part}.cpp)
endforeach()
add_custom_command(
  OUTPUT ${handler_sources}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${handler_dir}
  COMMAND tandemo_handler_generator ${handler_dir} ${TANDEMO_HANDLER_PARTS}
  DEPENDS tandemo_handler_generator
  COMMENT "Generating the opcode handler lists"
  VERBATIM)
target_sources(tandemo_core PRIVATE ${handler_sources})

# GCC's straight-line vectoriser packs the four flag bytes an instruction sets into one
# word with shifts and ors, which doubles the cost of the flag rules; the handlers store
# them byte by byte instead.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${handler_sources} PROPERTIES COMPILE_OPTIONS -fno-tree-slp-vectorize)
endif()
