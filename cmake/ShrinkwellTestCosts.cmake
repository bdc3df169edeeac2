# The seconds a slow test takes, from tests/TestCosts.txt ("<test> <seconds>" a line, # comments). CTest
# starts tests of higher COST first; on a fresh build folder it has no timings of its own, and a run that
# starts its longest tests last ends with one core busy and the others idle.

# shrinkwell_read_test_costs(<file>)  ->  the table, for shrinkwell_test_cost in the same scope
macro(shrinkwell_read_test_costs file)
  set(shrinkwell_cost_names)
  set(shrinkwell_cost_seconds)
  if(EXISTS "${file}")
    file(STRINGS "${file}" shrinkwell_cost_lines REGEX "^[^#]")
    foreach(line IN LISTS shrinkwell_cost_lines)
      if(line MATCHES "^([^ ]+) +([0-9.]+)$")
        list(APPEND shrinkwell_cost_names "${CMAKE_MATCH_1}")
        list(APPEND shrinkwell_cost_seconds "${CMAKE_MATCH_2}")
      endif()
    endforeach()
  endif()
endmacro()

# shrinkwell_test_cost(<var> <test>)  ->  its seconds, or empty when the table does not list it
macro(shrinkwell_test_cost var test)
  list(FIND shrinkwell_cost_names "${test}" shrinkwell_cost_at)
  set(${var})
  if(shrinkwell_cost_at GREATER -1)
    list(GET shrinkwell_cost_seconds ${shrinkwell_cost_at} ${var})
  endif()
endmacro()

# shrinkwell_test_timeout(<var> <seconds>)  ->  CTest's limit for a test of that cost. The limit only ends
# a hang; a machine loaded ten times over its cores gives a test about a tenth of a core, so a slow test
# gets fifteen times its cost beyond the ten minutes every test has.
macro(shrinkwell_test_timeout var cost)
  string(REGEX REPLACE "\\..*$" "" shrinkwell_whole_seconds "${cost}")
  math(EXPR ${var} "600 + 15 * ${shrinkwell_whole_seconds}")
endmacro()
