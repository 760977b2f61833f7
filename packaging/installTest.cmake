# Installs the build into PREFIX and runs the installed game headless from outside the source
# tree; it must say it uses PREFIX's data folder and play the intro film through its installed
# film decoder. Run by ctest with -DBUILD=... -DPREFIX=... -DMODULE=lib/vigil/vigil-ffmpeg.so
# -DFILM=lib/vigil/vigil-film
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/vigil ${MODULE} ${FILM} share/vigil/scenes/scene_splash.json share/applications/org.example.vigil_game.Vigil.desktop
          share/metainfo/org.example.vigil_game.Vigil.metainfo.xml
          share/icons/hicolor/16x16/apps/org.example.vigil_game.Vigil.png
          share/icons/hicolor/256x256/apps/org.example.vigil_game.Vigil.png)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(MAKE_DIRECTORY ${PREFIX}/home)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=VIGIL_DATA HOME=${PREFIX}/home XDG_DATA_HOME=${PREFIX}/home
                        ${PREFIX}/bin/vigil --headless --seconds 1 --log-level debug
                WORKING_DIRECTORY ${PREFIX} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE ${PREFIX})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed game failed (${rc}):\n${out}")
endif()
string(FIND "${out}" "data folder: ${PREFIX}/share/vigil" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed game did not use its installed data:\n${out}")
endif()
string(FIND "${out}" "Playing Video" played)
string(FIND "${out}" "film decoder" refused)
if(played EQUAL -1 OR NOT refused EQUAL -1)
  message(FATAL_ERROR "the installed game did not play its film:\n${out}")
endif()
