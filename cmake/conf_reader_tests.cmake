# The one way every folder adds a test:
#   conf_reader_add_test(NAME name COMMAND command... [LABELS label...])
#     a test that runs one command;
#   conf_reader_add_test(GTEST target [PREFIX prefix] [LABELS label...])
#     a test of each GoogleTest case of the program `target`, its name after `prefix` if given.
# Labels: fuzz (a fuzz target's run or replay), threads (starts threads: ThreadSanitizer runs it),
# our_table (depends on our string table's byte costs or layout).
#
# Every test runs with TMPDIR in a folder of the build tree's own, made empty before the tests and
# found empty after them: no test may leave a file behind.

set(CONF_READER_TEST_TMPDIR ${PROJECT_BINARY_DIR}/tmp)

function(conf_reader_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;GTEST;PREFIX" "COMMAND;LABELS")
  set(properties ENVIRONMENT "TMPDIR=${CONF_READER_TEST_TMPDIR}"
                 FIXTURES_REQUIRED conf_reader_tmpdir)
  if(arg_LABELS)
    # A list inside the list of properties keeps its semicolons escaped.
    string(REPLACE ";" "\\;" labels "${arg_LABELS}")
    list(APPEND properties LABELS "${labels}")
  endif()
  if(arg_GTEST)
    gtest_discover_tests(${arg_GTEST} TEST_PREFIX "${arg_PREFIX}" DISCOVERY_MODE PRE_TEST
      PROPERTIES ${properties})
  else()
    # Every argument as given, empty ones included, which a list expanded in place would drop.
    set(command "")
    foreach(argument IN LISTS arg_COMMAND)
      string(APPEND command " [==[${argument}]==]")
    endforeach()
    cmake_language(EVAL CODE "add_test(NAME [==[${arg_NAME}]==] COMMAND ${command})")
    set_tests_properties(${arg_NAME} PROPERTIES ${properties})
  endif()
endfunction()

set(_tmpdir_script ${CMAKE_CURRENT_LIST_DIR}/test_tmpdir.cmake)
add_test(NAME tmpdir.made_empty
  COMMAND ${CMAKE_COMMAND} -DDIR=${CONF_READER_TEST_TMPDIR} -DSTEP=make -P ${_tmpdir_script})
add_test(NAME tmpdir.left_empty
  COMMAND ${CMAKE_COMMAND} -DDIR=${CONF_READER_TEST_TMPDIR} -DSTEP=check -P ${_tmpdir_script})
set_tests_properties(tmpdir.made_empty PROPERTIES FIXTURES_SETUP conf_reader_tmpdir)
set_tests_properties(tmpdir.left_empty PROPERTIES FIXTURES_CLEANUP conf_reader_tmpdir)
