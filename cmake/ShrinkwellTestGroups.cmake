# Run after a test program is built (cmake -P): lists its tests and writes a CTest file that runs them
# in groups, several tests per process. Each process loads the program's libraries (libav*,
# libvips... some two hundred), which costs more than most of its tests: one process per test spent
# about half the CPU time of such a program's tests just starting it.
# Arguments: PROGRAM, NAME (the program's short name), OUTPUT, GROUP (tests of a slow suite per
# process), LIGHT_GROUP (tests of the other suites per process), WORKING_DIRECTORY, COSTS (tests/TestCosts.txt: the seconds of the slow groups, given as their COST).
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

# The suites in listing order, each with its tests.
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([^ #]+)")
    list(APPEND "tests_of_${suite}" "${suite}.${CMAKE_MATCH_1}")
  elseif(line MATCHES "^([^ #]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set("tests_of_${suite}" "")
  endif()
endforeach()

set(script "")
# Writes one test named `title` that runs `members` in one process.
macro(add_group title members)
  string(JOIN ":" filter ${members})
  string(APPEND script "add_test([==[${title}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${title}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] "
    "ENVIRONMENT \"\${shrinkwell_test_environment}\" SKIP_RETURN_CODE 77)\n")
  shrinkwell_test_cost(cost "${title}")
  # A part of a split suite weighs as its suite: what matters is that it starts early.
  if(NOT cost AND "${title}" MATCHES "^(.*)/[0-9]+$")
    shrinkwell_test_cost(cost "${CMAKE_MATCH_1}")
  endif()
  if(cost)
    shrinkwell_test_timeout(timeout ${cost})
    string(APPEND script "set_tests_properties([==[${title}]==] PROPERTIES COST ${cost} TIMEOUT ${timeout})\n")
  endif()
endmacro()

# A slow suite (the cost table names it) keeps processes of its own, GROUP tests each, named
# <name>.<suite> or, when split, <name>.<suite>/<part>: the table's names, and CTest's ordering, stay
# valid. The other suites share processes, LIGHT_GROUP tests each, named <name>.<first>..<last> after
# their first and last suite in listing order: starting a program costs more than most of its tests.
set(light_first "")
set(light_last "")
set(light_members "")
set(light_count 0)
macro(flush_light)
  if(light_count GREATER 0)
    if(light_first STREQUAL light_last)
      add_group("${NAME}.${light_first}" "${light_members}")
    else()
      add_group("${NAME}.${light_first}..${light_last}" "${light_members}")
    endif()
  endif()
  set(light_first "")
  set(light_last "")
  set(light_members "")
  set(light_count 0)
endmacro()

macro(add_part)
  if(count GREATER GROUP)
    add_group("${NAME}.${suite}/${part}" "${chunk}")
  else()
    add_group("${NAME}.${suite}" "${chunk}")
  endif()
  math(EXPR part "${part} + 1")
  set(chunk "")
endmacro()

foreach(suite IN LISTS suites)
  set(members ${tests_of_${suite}})
  list(LENGTH members count)
  shrinkwell_test_cost(slow "${NAME}.${suite}")
  if(NOT slow)
    shrinkwell_test_cost(slow "${NAME}.${suite}/0")
  endif()
  if(slow OR count GREATER LIGHT_GROUP)
    # Its own processes, GROUP tests each; the parts are numbered when there is more than one.
    set(part 0)
    set(chunk "")
    foreach(test IN LISTS members)
      list(APPEND chunk "${test}")
      list(LENGTH chunk size)
      if(size EQUAL GROUP)
        add_part()
      endif()
    endforeach()
    if(chunk)
      add_part()
    endif()
  else()
    math(EXPR total "${light_count} + ${count}")
    if(total GREATER LIGHT_GROUP)
      flush_light()
    endif()
    if(NOT light_first)
      set(light_first "${suite}")
    endif()
    set(light_last "${suite}")
    list(APPEND light_members ${members})
    math(EXPR light_count "${light_count} + ${count}")
  endif()
endforeach()
flush_light()
file(WRITE "${OUTPUT}" "${script}")
