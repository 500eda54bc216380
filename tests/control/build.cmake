# Installation into the demo firmware on the real CPU, in a process of its own (it boots the
# device, which the other control tests replace with simulated run loops).
file(GLOB firmware_install_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/control/firmware_install/*.cpp)
add_executable(test_firmware_install ${firmware_install_sources})
target_include_directories(test_firmware_install PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/control)
target_link_libraries(test_firmware_install PRIVATE tandemo_core tandemo_test_support GTest::gtest_main)
add_test(NAME firmware_install COMMAND test_firmware_install)
set_tests_properties(firmware_install PROPERTIES TIMEOUT 900)
