# Fails unless FILE is exactly SIZE bytes long.
file(SIZE ${FILE} actual)
if(NOT actual EQUAL SIZE)
  message(FATAL_ERROR "${FILE} is ${actual} bytes, expected ${SIZE}")
endif()
