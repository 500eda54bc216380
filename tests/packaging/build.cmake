# The install rules and the Debian package, checked with the desktop's own tools.
add_test(NAME packaging COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_install.sh ${CMAKE_BINARY_DIR})
set_tests_properties(packaging PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
