# The tests of conf_reader.hpp for whichever compiler builds them: one test source as C++17 and
# C++20, each with and without exceptions, and the table of uses that must not compile. Included
# by this folder's CMakeLists.txt and by the clang build in clang/; expects the target
# conf_reader, GTest::gtest_main and the functions conf_reader_warnings and conf_reader_add_test.

set(_cxx_dir ${CMAKE_CURRENT_LIST_DIR})

foreach(standard 17 20)
  foreach(exceptions with no)
    if(exceptions STREQUAL with)
      set(name cxx${standard}_test)
    else()
      set(name cxx${standard}_no_exceptions_test)
    endif()
    add_executable(${name} ${_cxx_dir}/cxx_interface_test.cpp)
    set_target_properties(${name} PROPERTIES CXX_STANDARD ${standard})
    if(exceptions STREQUAL no)
      target_compile_options(${name} PRIVATE -fno-exceptions)
    endif()
    conf_reader_warnings(${name})
    target_link_libraries(${name} PRIVATE conf_reader GTest::gtest_main)
    conf_reader_add_test(GTEST ${name} PREFIX "${name}.")
  endforeach()
endforeach()

# Each case's twin is part of the build; its misuse is built by a test, which passes only on a
# compiler error (a failure of the build tool itself does not count).
set(_rejected_cases
  rows_of_a_temporary_reader ref_of_a_temporary_reader row_of_a_temporary_reader
  rows_into_a_temporary_error copied_iterator discarded_result discarded_rows discarded_error
  pass_of_a_temporary_reader pass_answering_bool string_view_path sixteen_separators
  reader_smaller_than_its_header bool_column_index error_or_of_a_status_word
  pass_over_a_bare_descriptor pass_over_a_null_text)
foreach(standard 17 20)
  foreach(case IN LISTS _rejected_cases)
    foreach(side accepts rejects)
      set(target cxx${standard}_${side}_${case})
      if(side STREQUAL accepts)
        add_library(${target} OBJECT ${_cxx_dir}/must_not_compile.cpp)
      else()
        add_library(${target} OBJECT EXCLUDE_FROM_ALL ${_cxx_dir}/must_not_compile.cpp)
        target_compile_definitions(${target} PRIVATE REJECTED)
      endif()
      target_compile_definitions(${target} PRIVATE CASE_${case})
      set_target_properties(${target} PROPERTIES CXX_STANDARD ${standard})
      target_link_libraries(${target} PRIVATE conf_reader)
      conf_reader_warnings(${target})
    endforeach()
    conf_reader_add_test(NAME cxx${standard}.rejects.${case}
      COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target cxx${standard}_rejects_${case})
    set_tests_properties(cxx${standard}.rejects.${case} PROPERTIES
      PASS_REGULAR_EXPRESSION "[0-9]: error:" RESOURCE_LOCK cxx_rejected_builds)
  endforeach()
endforeach()
