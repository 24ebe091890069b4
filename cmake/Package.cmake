# Installing the program (the Debian package is made from this; `make package`).
#
# The program folder is installed whole into lib/lumivue: the programs (every executable named
# lumivue-*), every library and module of the tree (they are loaded by absolute path from the
# program folder) and the run-time files. Beside it: the desktop's menu entries, the icon, the
# AppStream description and the tray's login entry, which a build tool writes into share/.

set(LUMI_PROGRAM_FOLDER lib/lumivue)

# The package's version is the first line of its change log.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog LUMI_CHANGELOG_TOP LIMIT_COUNT 1)
string(REGEX MATCH "\\(([^)]+)\\)" _ "${LUMI_CHANGELOG_TOP}")
set(LUMI_VERSION ${CMAKE_MATCH_1})
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog LUMI_CHANGELOG_DATE REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH "([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])" _ "${LUMI_CHANGELOG_DATE}")
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _months ${CMAKE_MATCH_2} _month)
math(EXPR _month "${_month} + 1")
if(_month LESS 10)
  set(_month 0${_month})
endif()
set(_day ${CMAKE_MATCH_1})
if(_day LESS 10)
  set(_day 0${_day})
endif()
set(LUMI_RELEASE_DATE ${CMAKE_MATCH_3}-${_month}-${_day})

# The desktop's files, written at build time.
set(LUMI_SHARE_DIR ${CMAKE_BINARY_DIR}/share)
if(TARGET plat_ui)
  add_executable(lumi_desktop_files app/tools/desktop_files.cpp app/u_Edition.cpp)
  target_include_directories(lumi_desktop_files PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(lumi_desktop_files PRIVATE plat_ui plat_gfx plat_core)
  set_target_properties(lumi_desktop_files PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  add_custom_command(
    OUTPUT ${LUMI_SHARE_DIR}/stamp
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:lumi_desktop_files> ${LUMI_SHARE_DIR} ${LUMI_VERSION} ${LUMI_RELEASE_DATE}
    COMMAND ${CMAKE_COMMAND} -E touch ${LUMI_SHARE_DIR}/stamp
    DEPENDS lumi_desktop_files ${PROJECT_SOURCE_DIR}/debian/changelog
    COMMENT "Writing the desktop entries, icons and AppStream description"
    VERBATIM)
  add_custom_target(lumi_desktop_share ALL DEPENDS ${LUMI_SHARE_DIR}/stamp)
endif()

# The targets of the program folder, found in the folders of the program and theirs.
function(lumi_collect_install_targets dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" AND t MATCHES "^lumivue-")
      set_property(GLOBAL APPEND PROPERTY LUMI_INSTALL_PROGRAMS ${t})
    elseif(type STREQUAL "MODULE_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
      set_property(GLOBAL APPEND PROPERTY LUMI_INSTALL_LIBRARIES ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    lumi_collect_install_targets(${d})
  endforeach()
endfunction()
foreach(dir IN LISTS LUMI_FOLDERS)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    lumi_collect_install_targets(${PROJECT_SOURCE_DIR}/${dir})
  endif()
endforeach()
get_property(LUMI_INSTALL_PROGRAMS GLOBAL PROPERTY LUMI_INSTALL_PROGRAMS)
get_property(LUMI_INSTALL_LIBRARIES GLOBAL PROPERTY LUMI_INSTALL_LIBRARIES)

# Everything the installation takes, and nothing else (`make package` builds only this).
add_custom_target(lumi_package_files)
foreach(t IN LISTS LUMI_INSTALL_PROGRAMS LUMI_INSTALL_LIBRARIES ITEMS lumi_desktop_share lumi_splash lumi_pictures)
  if(TARGET ${t})
    add_dependencies(lumi_package_files ${t})
  endif()
endforeach()

if(LUMI_INSTALL_PROGRAMS)
  install(TARGETS ${LUMI_INSTALL_PROGRAMS} RUNTIME DESTINATION ${LUMI_PROGRAM_FOLDER})
endif()
if(LUMI_INSTALL_LIBRARIES)
  install(TARGETS ${LUMI_INSTALL_LIBRARIES} LIBRARY DESTINATION ${LUMI_PROGRAM_FOLDER})
endif()
file(GLOB LUMI_INSTALL_RUNTIME_FILES ${PROJECT_SOURCE_DIR}/resources/runtime/* ${PROJECT_SOURCE_DIR}/app/runtime/*)
list(FILTER LUMI_INSTALL_RUNTIME_FILES EXCLUDE REGEX "/\\.[^/]*$")   # a folder's placeholder
install(FILES ${LUMI_INSTALL_RUNTIME_FILES} ${LUMI_BIN_DIR}/splash.png ${LUMI_BIN_DIR}/Resource.pics
        DESTINATION ${LUMI_PROGRAM_FOLDER})

install(DIRECTORY ${LUMI_SHARE_DIR}/applications ${LUMI_SHARE_DIR}/icons ${LUMI_SHARE_DIR}/metainfo
                  ${LUMI_SHARE_DIR}/lumivue
        DESTINATION share)

# The commands: links in bin to the programs of the program folder (the programs find their folder
# through the link), and their manual pages.
install(FILES resources/man/lumivue.1 resources/man/lumivue-tray.1 DESTINATION share/man/man1)
foreach(t IN LISTS LUMI_INSTALL_PROGRAMS)
  set(_page lumivue.1)
  if(t STREQUAL "lumivue-tray")
    set(_page "")
  endif()
  install(CODE "
    set(_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(MAKE_DIRECTORY \"\${_root}/bin\")
    file(CREATE_LINK ../${LUMI_PROGRAM_FOLDER}/${t} \"\${_root}/bin/${t}\" SYMBOLIC)
    if(NOT \"${_page}\" STREQUAL \"\")
      file(CREATE_LINK ${_page} \"\${_root}/share/man/man1/${t}.1\" SYMBOLIC)
    endif()")
endforeach()

# The tray's login entry: the desktops read it from the system's autostart folder, which holds
# only a link to it, so that removing the package (not only purging it) takes it away.
install(CODE "
  set(_etc \"\$ENV{DESTDIR}/etc/xdg/autostart\")
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(_etc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart\")
  endif()
  file(MAKE_DIRECTORY \"\${_etc}\")
  file(CREATE_LINK \${CMAKE_INSTALL_PREFIX}/share/lumivue/autostart/lumivue-tray.desktop
       \"\${_etc}/lumivue-tray.desktop\" SYMBOLIC)")
