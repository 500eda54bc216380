# The firmware tests run the built images and the 68000 instruction check itself.
find_program(TEST_M68K_AS m68k-linux-gnu-as)
find_program(TEST_M68K_OBJDUMP m68k-linux-gnu-objdump)
find_program(TEST_M68K_NM m68k-linux-gnu-nm)
if(TARGET test_firmware)
  target_compile_definitions(test_firmware PRIVATE
    M68K_AS="${TEST_M68K_AS}" M68K_OBJDUMP="${TEST_M68K_OBJDUMP}" M68K_NM="${TEST_M68K_NM}"
    CHECK68000="${CMAKE_SOURCE_DIR}/firmware/check68000.sh")
  if(TARGET firmware)
    add_dependencies(test_firmware firmware)
  endif()
endif()
