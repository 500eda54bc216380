# The scripted-session test runs the program itself.
if(TARGET test_debugger AND TARGET tandemo)
  add_dependencies(test_debugger tandemo)
endif()
if(TARGET test_debugger AND TARGET tandemo_help_page)
  add_dependencies(test_debugger tandemo_help_page)
endif()
# The launch-tracing tests run the demo firmware and application.
if(TARGET test_debugger AND TARGET firmware)
  add_dependencies(test_debugger firmware)
endif()
