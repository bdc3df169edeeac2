# Installs the build into a fresh prefix, checks that everything a menu entry, "Open With" and the
# program's own tool discovery need is there, and starts the installed program until it is told to end.
# Run by CTest with -DBUILD=<build folder> -DPREFIX=<empty folder>.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
foreach(file bin/pressbloom libexec/shrinkwell/shrinkwell-vmaf libexec/shrinkwell/shrinkwell-mp4box
             libexec/shrinkwell/shrinkwell-library share/applications/pressbloom.desktop
             share/icons/hicolor/scalable/apps/pressbloom.svg share/shrinkwell/vmaf/vmaf_v0.6.1.json
             share/shrinkwell/vmaf/vmaf_4k_v0.6.1.json share/shrinkwell/vmaf/LICENSE)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "the installed program lacks ${file}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/pressbloom.desktop desktop)
if(NOT desktop MATCHES "\nExec=pressbloom %F")
  message(FATAL_ERROR "the desktop file does not start pressbloom with the chosen files")
endif()

# Its own folders, so nothing of the user's (or of another test) is touched; the tool folder is the
# installed one, not the build tree's.
foreach(folder config data cache runtime)
  file(MAKE_DIRECTORY ${PREFIX}/home/${folder})
endforeach()
file(CHMOD ${PREFIX}/home/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# `timeout` ends it with SIGTERM after a few seconds and then answers 124; an earlier end is a failure.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=SHRINKWELL_TOOLS_BUNDLE QT_QPA_PLATFORM=offscreen
          XDG_CONFIG_HOME=${PREFIX}/home/config XDG_DATA_HOME=${PREFIX}/home/data
          XDG_CACHE_HOME=${PREFIX}/home/cache XDG_RUNTIME_DIR=${PREFIX}/home/runtime
          timeout 8 ${PREFIX}/bin/pressbloom
  RESULT_VARIABLE ran OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT ran EQUAL 124)
  message(FATAL_ERROR "the installed pressbloom ended on its own (${ran}):\n${output}")
endif()
file(REMOVE_RECURSE ${PREFIX})
