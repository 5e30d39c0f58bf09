# Registers a test program's suites with ctest, one entry per suite (run after
# the program is linked): "NAME.SUITE" runs the program with the filter
# "SUITE.*", so "ctest -R Storage" runs the suites whose names hold "Storage".
# A suite named in SPLIT (names joined by ",") gets an entry per test case
# instead, "NAME.SUITE.CASE", started before the others: its cases run side by
# side rather than one after another at the end of the run.
# Usage: cmake -DPROGRAM=FILE -DNAME=NAME -DOUT=FILE -DENV=VAR=VALUE [-DSPLIT=S1,S2] -P suites.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
string(REPLACE "," ";" split "${SPLIT}")
set(script "# The suites of ${NAME}, written by tests/suites.cmake when it was linked.\n")
set(count 0)
set(suite "")
foreach(line IN LISTS lines)
  # A suite's line begins in the first column and ends with "." (a typed
  # suite adds a comment naming its type); its cases follow, indented (a
  # parameterised case with a comment naming its value).
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite IN_LIST split)
      string(APPEND script
        "add_test([==[${NAME}.${suite}]==] [==[${PROGRAM}]==] --gtest_brief=1 [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${NAME}.${suite}]==] PROPERTIES TIMEOUT 600 ENVIRONMENT [==[${ENV}]==])\n")
      math(EXPR count "${count} + 1")
    endif()
  elseif(suite IN_LIST split AND line MATCHES "^  ([A-Za-z0-9_/]+)( +#.*)?$")
    set(test "${suite}.${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${NAME}.${test}]==] [==[${PROGRAM}]==] --gtest_brief=1 [==[--gtest_filter=${test}]==])\n"
      "set_tests_properties([==[${NAME}.${test}]==] PROPERTIES TIMEOUT 600 COST 1000 ENVIRONMENT [==[${ENV}]==])\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no test suite")
endif()
file(WRITE "${OUT}.new" "${script}")
file(RENAME "${OUT}.new" "${OUT}")
