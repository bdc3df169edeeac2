# Fails the build when a screen file includes a header of a layer below the models: a screen's rules and
# its calls into the engines belong in its Qt-free model under src/appmodel/. Settings value types
# (model/) stay readable, since screens show them. Run by shrinkwell_ui_module for each screen library.
#   -DFILES=<list separated by |>  -DROOT=<source root>  -DSTAMP=<file to touch>
include(${CMAKE_CURRENT_LIST_DIR}/UiIncludeExceptions.cmake)
string(REPLACE "|" ";" files "${FILES}")
set(problems "")
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(platform|tools|video|photo|library|archive|queue|jobs|shell)/")
  file(RELATIVE_PATH relative ${ROOT} ${file})
  foreach(line ${lines})
    string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" header "${line}")
    list(FIND SHRINKWELL_UI_INCLUDE_EXCEPTIONS "${relative}:${header}" known)
    if(known EQUAL -1)
      string(APPEND problems "  ${relative} includes ${header}\n")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "Screens include only appmodel, lists, model, runtime and ui headers; move these calls "
    "into the screen's model under src/appmodel/:\n${problems}")
endif()
file(TOUCH ${STAMP})
