# Helpers for the Qt front end: screen libraries under src/ui/ and the QtTest programs beside them.

find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Test DBus Multimedia)

# moc through cmake/moc.sh.in, which leaves out the include folders moc does not need (set on every
# target with AUTOMOC by shrinkwell_use_own_moc at the end of the top-level CMakeLists.txt).
get_target_property(SHRINKWELL_MOC Qt6::moc IMPORTED_LOCATION)
set(SHRINKWELL_MOC_WRAPPER ${CMAKE_BINARY_DIR}/moc.sh)
configure_file(${CMAKE_CURRENT_LIST_DIR}/moc.sh.in ${SHRINKWELL_MOC_WRAPPER} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
function(shrinkwell_use_own_moc directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${SHRINKWELL_MOC_WRAPPER})
    endif()
  endforeach()
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    shrinkwell_use_own_moc(${child})
  endforeach()
endfunction()
# A screen's moc step need not wait for the libraries it links: none of them makes headers.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

# What a screen library may name besides Qt: the layers meant for the UI and other screen libraries
# (src/ui/base's shrinkwell_ui_base among them). Everything below goes through appmodel, so a
# screen never reaches past the models into the engines.
set(SHRINKWELL_UI_ALLOWED_DEPS shrinkwell_appmodel shrinkwell_lists shrinkwell_runtime shrinkwell_ui_base)

# shrinkwell_ui_module(<name> [DEPS targets...])  ->  static library shrinkwell_ui_<name> of the
# current folder's sources, with moc on. Naming any other shrinkwell_ target fails the configure step.
function(shrinkwell_ui_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  foreach(dep ${ARG_DEPS})
    if(dep MATCHES "^shrinkwell_" AND NOT dep MATCHES "^shrinkwell_ui_")
      list(FIND SHRINKWELL_UI_ALLOWED_DEPS ${dep} at)
      if(at EQUAL -1)
        message(FATAL_ERROR "shrinkwell_ui_${name} links ${dep}: the UI may link only "
          "${SHRINKWELL_UI_ALLOWED_DEPS}, other UI modules and Qt. Put the call into the screen's model "
          "under src/appmodel/ instead.")
      endif()
    endif()
  endforeach()
  shrinkwell_sources(sources)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(shrinkwell_ui_${name} STATIC ${sources} ${headers})
  set_target_properties(shrinkwell_ui_${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  shrinkwell_compile_together(shrinkwell_ui_${name})
  # With Ninja, moc's step (CMake 3.25) reruns only when a header it already knows changes, so a new
  # Q_OBJECT header would link without its moc code. A changed header list drops the step's stamp.
  set(known ${CMAKE_CURRENT_BINARY_DIR}/shrinkwell_ui_${name}_headers.txt)
  set(previous "")
  if(EXISTS ${known})
    file(READ ${known} previous)
  endif()
  if(NOT previous STREQUAL "${headers}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/shrinkwell_ui_${name}_autogen/timestamp)
    file(WRITE ${known} "${headers}")
  endif()
  target_include_directories(shrinkwell_ui_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(shrinkwell_ui_${name} PUBLIC Qt6::Widgets ${ARG_DEPS})
  # Linking is checked above; includes are checked on every build, so a screen cannot reach an engine
  # through a header either (cmake/CheckUiIncludes.cmake).
  set(checked ${sources} ${headers})
  list(JOIN checked "|" checked_list)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/shrinkwell_ui_${name}_includes.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${checked_list}" -DROOT=${PROJECT_SOURCE_DIR}/src -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckUiIncludes.cmake
    DEPENDS ${checked} ${PROJECT_SOURCE_DIR}/cmake/CheckUiIncludes.cmake
            ${PROJECT_SOURCE_DIR}/cmake/UiIncludeExceptions.cmake VERBATIM)
  add_custom_target(shrinkwell_ui_${name}_includes DEPENDS ${stamp})
  add_dependencies(shrinkwell_ui_${name} shrinkwell_ui_${name}_includes)
  # The runtime's Signal has an emit() member, which Qt's `emit` keyword would erase: write Q_EMIT.
  target_compile_definitions(shrinkwell_ui_${name} PUBLIC QT_NO_EMIT)
endfunction()

# Where screenshot tests write their PNGs.
set(SHRINKWELL_SCREENSHOT_DIR ${CMAKE_BINARY_DIR}/screenshots)

# shrinkwell_qt_tests(<name> [DEPS targets...])  ->  one QtTest program qttest_<name> of the current folder's
# files; each <Stem>Test.cpp registers its class with SHRINKWELL_QTEST_MAIN (tests/ui/support/QtTestMain.h)
# and CTest runs it as <name>.<Stem>, one process per class. The shared main sets the style, font and icon
# search path; the environment below makes the run headless.
function(shrinkwell_qt_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  shrinkwell_sources(sources)
  set(target qttest_${name})
  add_executable(${target} ${sources})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  shrinkwell_test_program(${target})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests
    ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE shrinkwell_qttestmain ${ARG_DEPS} Qt6::Test Qt6::Widgets)
  target_compile_definitions(${target} PRIVATE QT_NO_EMIT)
  foreach(source ${sources})
    if(NOT source MATCHES "Test\\.cpp$")
      continue()
    endif()
    get_filename_component(stem ${source} NAME_WE)
    string(REGEX REPLACE "Test$" "" stem ${stem})
    add_test(NAME ${name}.${stem} COMMAND ${target} ${stem})
    shrinkwell_test_cost(cost ${name}.${stem})
    if(cost)
      shrinkwell_test_timeout(timeout ${cost})
    else()
      shrinkwell_test_timeout(timeout 0)
    endif()
    # QtTest's own watchdog (5 minutes per function) would end a slow function on a busy machine
    # before CTest's limit for the whole program: CTest's limit is the one that holds.
    set_tests_properties(${name}.${stem} PROPERTIES
      TIMEOUT ${timeout}
      SKIP_RETURN_CODE 77
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SHRINKWELL_TOOLS_BUNDLE=${SHRINKWELL_TOOLS_DIR};SHRINKWELL_SCREENSHOT_DIR=${SHRINKWELL_SCREENSHOT_DIR};LC_ALL=C.UTF-8;QTEST_FUNCTION_TIMEOUT=${timeout}000")
    if(cost)
      set_tests_properties(${name}.${stem} PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()
