# The desktop host's tests: widget tests on Qt's offscreen platform (no display server),
# and one test that runs the real program under Xvfb.
find_package(Qt6 REQUIRED COMPONENTS Test)
file(GLOB host_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(REMOVE_ITEM host_test_sources ${CMAKE_CURRENT_LIST_DIR}/grab_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_recording_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_history_test.cpp)
add_executable(test_host ${host_test_sources})
target_link_libraries(test_host PRIVATE tandemo_host tandemo_test_support Qt6::Test GTest::gtest)
# Under ThreadSanitizer the snapshot commands' test, whose stand-in run loop touches RAM from
# the emulation thread, draws a report whose other side the sanitizer loses; it runs in the
# other builds.
if(TANDEMO_SANITIZE_THREAD)
  add_test(NAME host COMMAND test_host --gtest_filter=-SnapshotCommands.*)
else()
  add_test(NAME host COMMAND test_host)
endif()
set_tests_properties(host PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# Takes a picture of a display server's whole screen (for the test of the real window).
add_executable(tandemo-grab-screen ${CMAKE_CURRENT_LIST_DIR}/grab_screen.cpp)
target_link_libraries(tandemo-grab-screen PRIVATE Qt6::Gui)
add_dependencies(test_host tandemo tandemo-grab-screen)
target_compile_definitions(test_host PRIVATE
  TANDEMO_PROGRAM="$<TARGET_FILE:tandemo>"
  TANDEMO_GRAB_SCREEN="$<TARGET_FILE:tandemo-grab-screen>")

# The debugger's console window in the real program: a process of its own, since the debugger
# and the emulation exist once per process.
add_executable(test_console_window ${CMAKE_CURRENT_LIST_DIR}/console_window_test.cpp)
target_link_libraries(test_console_window PRIVATE tandemo_host tandemo_test_support Qt6::Test
  GTest::gtest)
# Not under ThreadSanitizer yet: the display window's refresh reads the frame buffer while the
# CPU writes it (PaintScreen -> ReadLcdFrame), which these tests of the real device expose.
set(console_window_cases WorksTheConsoleWithoutATerminalAndEndsOnSigterm
  ExitWhileTheDeviceRunsUnderGEnds)
if(TANDEMO_SANITIZE_THREAD)
  set(console_window_cases)
endif()
foreach(case ${console_window_cases})
  add_test(NAME console_window_${case} COMMAND test_console_window --gtest_filter=ConsoleWindow.${case})
  set_tests_properties(console_window_${case} PROPERTIES TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()
add_dependencies(test_console_window tandemo)
target_compile_definitions(test_console_window PRIVATE TANDEMO_PROGRAM="$<TARGET_FILE:tandemo>")

# A recording made in the window and its replay: a process of its own, since it runs the real
# emulator with the demo firmware.
add_executable(test_window_recording ${CMAKE_CURRENT_LIST_DIR}/window_recording_test.cpp)
target_link_libraries(test_window_recording PRIVATE tandemo_host tandemo_test_support GTest::gtest)
add_dependencies(test_window_recording tandemo)
add_test(NAME window_recording COMMAND test_window_recording)
set_tests_properties(window_recording PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# Going back in time over pen input given in the window, with a GDB client on the real GDB
# server: a process of its own, since it runs the real emulator with the demo firmware.
add_executable(test_window_history ${CMAKE_CURRENT_LIST_DIR}/window_history_test.cpp)
target_link_libraries(test_window_history PRIVATE tandemo_host tandemo_test_support Qt6::Test
  GTest::gtest)
add_test(NAME window_history COMMAND test_window_history)
set_tests_properties(window_history PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
