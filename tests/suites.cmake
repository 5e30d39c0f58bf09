# Registers a test program's suites with ctest, one entry per suite (run after
# the program is linked): "NAME.SUITE" runs the program with the filter
# "SUITE.*", so "ctest -R Storage" runs the suites whose names hold "Storage".
# Usage: cmake -DPROGRAM=FILE -DNAME=NAME -DOUT=FILE -DENV=VAR=VALUE -P suites.cmake
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(script "# The suites of ${NAME}, written by tests/suites.cmake when it was linked.\n")
set(count 0)
foreach(line IN LISTS lines)
  # A suite's line begins in the first column and ends with "." (a typed
  # suite adds a comment naming its type).
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${NAME}.${suite}]==] [==[${PROGRAM}]==] --gtest_brief=1 [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${NAME}.${suite}]==] PROPERTIES TIMEOUT 600 ENVIRONMENT [==[${ENV}]==])\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no test suite")
endif()
file(WRITE "${OUT}.new" "${script}")
file(RENAME "${OUT}.new" "${OUT}")
