# Helpers that keep each layer's CMakeLists.txt to a line or two.
# A layer is every .cpp file of its folder and its sub-folders (a folder with a CMakeLists.txt of its own
# is a layer of its own and is left out); a test executable is made the same way from its test folder.

# shrinkwell_sources(<var>)  ->  the .cpp files of the current folder that belong to its layer
function(shrinkwell_sources var)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE own CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(kept)
  foreach(source ${sources})
    set(theirs FALSE)
    foreach(list ${own})
      get_filename_component(folder ${list} DIRECTORY)
      string(FIND "${source}" "${folder}/" at)
      if(at EQUAL 0)
        set(theirs TRUE)
      endif()
    endforeach()
    if(NOT theirs)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# shrinkwell_layer(<name> [DEPS targets...])  ->  static library shrinkwell_<name>
function(shrinkwell_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  shrinkwell_sources(sources)
  add_library(shrinkwell_${name} STATIC ${sources})
  shrinkwell_compile_together(shrinkwell_${name})
  target_include_directories(shrinkwell_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(shrinkwell_${name} PUBLIC ${ARG_DEPS})
  target_compile_definitions(shrinkwell_${name} PRIVATE
    SHRINKWELL_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}")
endfunction()

# shrinkwell_tool(<program> <sources...> DEPS targets...)  ->  a program in the tool folder
function(shrinkwell_tool program)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${program} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${program} PRIVATE ${ARG_DEPS})
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SHRINKWELL_TOOLS_DIR})
  install(TARGETS ${program} RUNTIME DESTINATION libexec/shrinkwell)
  add_dependencies(application ${program})
endfunction()

# The slow tests' seconds, so CTest starts them first (cmake/ShrinkwellTestCosts.cmake).
set(SHRINKWELL_TEST_COSTS ${PROJECT_SOURCE_DIR}/tests/TestCosts.txt)
include(${CMAKE_CURRENT_LIST_DIR}/ShrinkwellTestCosts.cmake)
shrinkwell_read_test_costs(${SHRINKWELL_TEST_COSTS})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SHRINKWELL_TEST_COSTS})

# shrinkwell_compile_together(<target> [PRECOMPILE headers...])  ->  the target's files compile in
# batches (SHRINKWELL_UNITY_BUILD), so the headers they share are parsed once per batch instead of once
# per file; PRECOMPILE names heavy headers every batch includes. A file that cannot share a batch sets
# SKIP_UNITY_BUILD_INCLUSION.
function(shrinkwell_compile_together target)
  cmake_parse_arguments(ARG "" "" "PRECOMPILE" ${ARGN})
  if(SHRINKWELL_UNITY_BUILD)
    set(batch ${SHRINKWELL_UNITY_BATCH})
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      # moc's output would compile alone and parse Qt and the library's headers once more (about a sixth
      # of a screen library's build): it joins the last batch instead.
      get_target_property(binary_dir ${target} BINARY_DIR)
      set(mocs ${binary_dir}/${target}_autogen/mocs_compilation.cpp)
      set(wrapper ${binary_dir}/${target}_mocs.cpp)
      file(CONFIGURE OUTPUT ${wrapper} CONTENT "#include \"${mocs}\"\n")
      set_source_files_properties(${mocs} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
      set_source_files_properties(${wrapper} TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOGEN ON)
      # As many batches as without it, one file larger where needed.
      get_target_property(sources ${target} SOURCES)
      list(FILTER sources INCLUDE REGEX "\\.cpp$")
      list(LENGTH sources count)
      if(count GREATER 0)
        math(EXPR batches "(${count} + ${batch} - 1) / ${batch}")
        math(EXPR batch "(${count} + ${batches}) / ${batches}")
      endif()
      target_sources(${target} PRIVATE ${wrapper})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # A batch includes its files, so GCC takes each file for a header and warns of every class in an
    # anonymous namespace that a class of another file derives from or holds.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  if(ARG_PRECOMPILE)
    target_precompile_headers(${target} PRIVATE ${ARG_PRECOMPILE})
  endif()
endfunction()

# shrinkwell_test_program(<target>)  ->  a test program's own files compile in batches at
# SHRINKWELL_TEST_OPTIMIZATION (after the build type's flags, so it wins).
function(shrinkwell_test_program target)
  shrinkwell_compile_together(${target})
  if(SHRINKWELL_TEST_OPTIMIZATION)
    target_compile_options(${target} PRIVATE ${SHRINKWELL_TEST_OPTIMIZATION})
    # At -Og GCC no longer sees through the standard library's stop_token and calls a member it
    # initialises "maybe uninitialized".
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  endif()
endfunction()

# shrinkwell_tests(<name> [DEPS targets...])  ->  test executable test_<name> registered with CTest
function(shrinkwell_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  shrinkwell_sources(sources)
  add_executable(test_${name} ${sources})
  shrinkwell_test_program(test_${name})
  target_link_libraries(test_${name} PRIVATE shrinkwell_testsupport ${ARG_DEPS} GTest::gmock)
  # Registered with CTest a few tests per process (cmake/ShrinkwellTestGroups.cmake says why), listed
  # after each build as the program's tests change.
  set(groups ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_groups.cmake)
  add_custom_command(TARGET test_${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:test_${name}> -DNAME=${name} -DOUTPUT=${groups}
            -DGROUP=${SHRINKWELL_TESTS_PER_PROCESS} -DLIGHT_GROUP=${SHRINKWELL_LIGHT_TESTS_PER_PROCESS}
            -DWORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
            -DCOSTS=${SHRINKWELL_TEST_COSTS}
            -P ${PROJECT_SOURCE_DIR}/cmake/ShrinkwellTestGroups.cmake
    BYPRODUCTS ${groups} VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_include.cmake)
  file(WRITE ${include}
    "set(shrinkwell_test_environment [==[QT_QPA_PLATFORM=offscreen;SHRINKWELL_TOOLS_BUNDLE=${SHRINKWELL_TOOLS_DIR}]==])\n"
    "if(EXISTS [==[${groups}]==])\n  include([==[${groups}]==])\n"
    "else()\n  add_test(test_${name}_NOT_BUILT test_${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt, so a new layer needs no edit here.
function(shrinkwell_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# shrinkwell_benchmark(<name> <sources...> DEPS targets...)  ->  Google Benchmark program bench_<name>
function(shrinkwell_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
