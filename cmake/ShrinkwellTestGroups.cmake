# Run after a test program is built (cmake -P): lists its tests and writes a CTest file that runs them
# in groups, a few tests of one suite per process. Each process loads the program's libraries (libav*,
# libvips... some two hundred), which costs more than most of its tests: one process per test spent
# about half the CPU time of such a program's tests just starting it.
# Arguments: PROGRAM, NAME (the program's short name), OUTPUT, GROUP (tests per process),
# WORKING_DIRECTORY, COSTS (tests/TestCosts.txt: the seconds of the slow groups, given as their COST).
# The file it writes reads the tests' environment from shrinkwell_test_environment, set by the file that
# includes it.
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}" TIMEOUT 60
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Could not list the tests of ${PROGRAM} (${result}):\n${listing}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/ShrinkwellTestCosts.cmake)
shrinkwell_read_test_costs("${COSTS}")

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(suite "")
set(members "")
set(count 0)
set(part 0)

# Writes the group gathered so far as one test named <name>.<suite>[/<part>].
macro(flush_group)
  if(count GREATER 0)
    set(title "${NAME}.${suite}")
    if(part GREATER 0 OR split)
      set(title "${title}/${part}")
    endif()
    string(JOIN ":" filter ${members})
    string(APPEND script "add_test([==[${title}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${title}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] "
      "ENVIRONMENT \"\${shrinkwell_test_environment}\" SKIP_RETURN_CODE 77)\n")
    shrinkwell_test_cost(cost "${title}")
    if(cost)
      string(APPEND script "set_tests_properties([==[${title}]==] PROPERTIES COST ${cost})\n")
    endif()
    math(EXPR part "${part} + 1")
    set(members "")
    set(count 0)
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^  ([^ #]+)")
    list(APPEND members "${suite}.${CMAKE_MATCH_1}")
    math(EXPR count "${count} + 1")
    if(count EQUAL GROUP)
      set(split TRUE)
      flush_group()
    endif()
  elseif(line MATCHES "^([^ #]+)\\.")
    flush_group()
    set(suite "${CMAKE_MATCH_1}")
    set(part 0)
    set(split FALSE)
  endif()
endforeach()
flush_group()
file(WRITE "${OUTPUT}" "${script}")
