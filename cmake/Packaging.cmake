# The Linux release as a Debian package (cpack -G DEB in the build folder):
#   /usr/lib/corvelle-launcher/CorvelleLauncher   the launcher
#   /usr/lib/corvelle-launcher/corvelle-cli       its command-line front
#   /usr/lib/corvelle-launcher/installer-kind     "deb": the launcher leaves its
#                                                 updates to the package manager
#   /usr/games/corvelle-launcher                  link to the launcher
#   desktop entry, hicolor icon, AppStream metadata, copyright, changelog
# The executable lives in its own folder because the installer-kind record
# sits beside it, as the Windows installers put theirs.
# The Windows installers are made by scripts/package-windows (NSIS, wixl).
include_guard(GLOBAL)
if(WIN32 OR NOT TARGET CorvelleLauncher OR NOT TARGET corvelle-cli)
  return()
endif()
find_package(ZLIB REQUIRED)

set(corvelle_package_dir ${PROJECT_SOURCE_DIR}/packaging/linux)
set(corvelle_package_build ${CMAKE_BINARY_DIR}/packaging)
set(corvelle_app_dir lib/corvelle-launcher)

add_executable(corvelle-write-icon-png ${PROJECT_SOURCE_DIR}/packaging/icon/write_icon_png.cpp
                                       ${PROJECT_SOURCE_DIR}/src/shell/app_icon.cpp)
target_include_directories(corvelle-write-icon-png PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvelle-write-icon-png PRIVATE ZLIB::ZLIB)
set_target_properties(corvelle-write-icon-png PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${corvelle_package_build})
set(corvelle_icon_png ${corvelle_package_build}/com.corvelle.launcher.png)
add_custom_command(OUTPUT ${corvelle_icon_png}
  COMMAND corvelle-write-icon-png ${corvelle_icon_png}
  DEPENDS corvelle-write-icon-png
  COMMENT "Writing the launcher's icon for the Linux package")
# Debian wants the changelog compressed, without a time stamp in the gzip header.
set(corvelle_changelog_gz ${corvelle_package_build}/changelog.gz)
add_custom_command(OUTPUT ${corvelle_changelog_gz}
  COMMAND gzip -9nc ${corvelle_package_dir}/changelog > ${corvelle_changelog_gz}
  DEPENDS ${corvelle_package_dir}/changelog
  VERBATIM)
add_custom_target(corvelle_package_files ALL DEPENDS ${corvelle_icon_png} ${corvelle_changelog_gz})

file(MAKE_DIRECTORY ${corvelle_package_build})
file(CREATE_LINK ../${corvelle_app_dir}/CorvelleLauncher ${corvelle_package_build}/corvelle-launcher SYMBOLIC)

install(TARGETS CorvelleLauncher corvelle-cli RUNTIME DESTINATION ${corvelle_app_dir})
install(FILES ${corvelle_package_dir}/installer-kind DESTINATION ${corvelle_app_dir})
# Debian's section "games" keeps its programs in /usr/games.
install(FILES ${corvelle_package_build}/corvelle-launcher DESTINATION games)
install(FILES ${corvelle_package_dir}/com.corvelle.launcher.desktop DESTINATION share/applications)
install(FILES ${corvelle_package_dir}/com.corvelle.launcher.metainfo.xml DESTINATION share/metainfo)
install(FILES ${corvelle_icon_png} DESTINATION share/icons/hicolor/128x128/apps)
install(FILES ${corvelle_package_dir}/copyright ${corvelle_changelog_gz} DESTINATION share/doc/corvelle-launcher)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvelle-launcher)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Corvelle)
set(CPACK_PACKAGE_CONTACT "Corvelle <launcher@corvelle.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "game launcher for Corvelle's games")
# CPack puts the summary on the first line and indents this text under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "One window with the studio's game library: install a game, update it
when a new version is out, play it, open its resources folder or delete
it. The interface speaks French, English, Italian, German and Spanish.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://corvelle.com/")
# The libraries the executables link (WebKitGTK, GTK, libcurl, ...) become
# the package's dependencies, with the versions this build needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
