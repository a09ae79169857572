# The tests' temporary folder: with STEP=make, made anew and empty before the tests; with
# STEP=check, found empty after them, else the files left in it are named.
# Usage: cmake -DDIR=FOLDER -DSTEP=make|check -P test_tmpdir.cmake
if(STEP STREQUAL "make")
  file(REMOVE_RECURSE "${DIR}")
  file(MAKE_DIRECTORY "${DIR}")
elseif(STEP STREQUAL "check")
  file(GLOB left LIST_DIRECTORIES true "${DIR}/*" "${DIR}/.*")
  if(left)
    list(JOIN left "\n  " names)
    message(FATAL_ERROR "the tests left in ${DIR}:\n  ${names}")
  endif()
  message(STATUS "nothing left in ${DIR}")
else()
  message(FATAL_ERROR "STEP must be make or check, not '${STEP}'")
endif()
