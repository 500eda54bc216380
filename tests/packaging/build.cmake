# The install rules and the Debian package, checked with the desktop's own tools.
add_test(NAME packaging COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_install.sh ${CMAKE_BINARY_DIR})
set_tests_properties(packaging PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)

# The Kubernetes Job of the monkey batch: parsed and its fields checked.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME monkey_job_manifest
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_monkey_job.py
                   ${CMAKE_SOURCE_DIR}/packaging/kubernetes/monkey-job.yaml)
endif()
