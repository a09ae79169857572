# The one way every folder adds a test:
#   conf_reader_add_test(NAME name COMMAND command... [LABELS label...])
#     a test that runs one command;
#   conf_reader_add_test(GTEST target [LABELS label...])
#     a test of each GoogleTest case of the program `target`.
# Labels: fuzz (a fuzz target's run or replay).

function(conf_reader_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;GTEST" "COMMAND;LABELS")
  set(properties "")
  if(arg_LABELS)
    # A list inside the list of properties keeps its semicolons escaped.
    string(REPLACE ";" "\\;" labels "${arg_LABELS}")
    list(APPEND properties LABELS "${labels}")
  endif()
  if(arg_GTEST)
    gtest_discover_tests(${arg_GTEST} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
  else()
    # Every argument as given, empty ones included, which a list expanded in place would drop.
    set(command "")
    foreach(argument IN LISTS arg_COMMAND)
      string(APPEND command " [==[${argument}]==]")
    endforeach()
    cmake_language(EVAL CODE "add_test(NAME [==[${arg_NAME}]==] COMMAND ${command})")
    if(properties)
      set_tests_properties(${arg_NAME} PROPERTIES ${properties})
    endif()
  endif()
endfunction()

