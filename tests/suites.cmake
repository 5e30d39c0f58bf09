# Registers a test program's suites with ctest (run after the program is
# linked). A process costs more than most suites (the sanitizers' start and
# leak check, the fixtures' shared set-up), so the suites share entries in
# listing order, up to GROUP of them each: "NAME.S1,S2,S3" runs the program
# with the filter "S1.*:S2.*:S3.*", and "ctest -R Storage" runs the entries
# whose suites' names hold "Storage". A suite named in SPLIT (names joined by
# ",") gets an entry per test case instead, "NAME.SUITE.CASE", started before
# the others: its cases run side by side rather than one after another at the
# end of the run.
# Usage: cmake -DPROGRAM=FILE -DNAME=NAME -DOUT=FILE -DENV=VAR=VALUE [-DSPLIT=S1,S2] [-DGROUP=N] -P suites.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
string(REPLACE "," ";" split "${SPLIT}")
set(script "# The suites of ${NAME}, written by tests/suites.cmake when it was linked.\n")
if(NOT GROUP)
  set(GROUP 1)
endif()
set(count 0)
set(suite "")
set(group "")
# Registers the suites gathered in group as one entry.
macro(flush_group)
  if(group)
    string(JOIN "," names ${group})
    list(TRANSFORM group APPEND ".*")
    string(JOIN ":" filter ${group})
    string(APPEND script
      "add_test([==[${NAME}.${names}]==] [==[${PROGRAM}]==] --gtest_brief=1 [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${NAME}.${names}]==] PROPERTIES TIMEOUT 600 ENVIRONMENT [==[${ENV}]==])\n")
    math(EXPR count "${count} + 1")
    set(group "")
  endif()
endmacro()
foreach(line IN LISTS lines)
  # A suite's line begins in the first column and ends with "." (a typed
  # suite adds a comment naming its type); its cases follow, indented (a
  # parameterised case with a comment naming its value).
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite IN_LIST split)
      list(APPEND group "${suite}")
      list(LENGTH group size)
      if(size GREATER_EQUAL GROUP)
        flush_group()
      endif()
    endif()
  elseif(suite IN_LIST split AND line MATCHES "^  ([A-Za-z0-9_/]+)( +#.*)?$")
    set(test "${suite}.${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${NAME}.${test}]==] [==[${PROGRAM}]==] --gtest_brief=1 [==[--gtest_filter=${test}]==])\n"
      "set_tests_properties([==[${NAME}.${test}]==] PROPERTIES TIMEOUT 600 COST 1000 ENVIRONMENT [==[${ENV}]==])\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
flush_group()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no test suite")
endif()
file(WRITE "${OUT}.new" "${script}")
file(RENAME "${OUT}.new" "${OUT}")
