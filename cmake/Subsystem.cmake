# One way to declare a subsystem: one static library per folder under src/.
#
#   corvelle_add_subsystem(corvelle_<folder>
#     SOURCES          <files built on every platform>
#     POSIX_SOURCES    <files under posix/, named without the folder>
#     WINDOWS_SOURCES  <files under windows/, named without the folder>
#     DEPENDS          <targets whose headers this subsystem's headers use>
#     PRIVATE_DEPENDS  <targets used only inside its sources>
#     POSIX_DEPENDS    <private, POSIX builds only>
#     WINDOWS_DEPENDS  <private, Windows builds only, e.g. system libraries>
#     [OS_FACES]       <posix/ and windows/ headers are part of the face>)
#
# OS-specific files live in the subsystem's posix/ and windows/ folders; the
# function adds the folder, so a file outside them cannot be picked by
# platform. Headers are included as "<folder>/<file>.h" from src/: those at
# the top of the folder are the subsystem's face, those under internal/ its
# own (corvelle_declare_headers below; the layering test in tests/layering/
# keeps other subsystems out).
#
# CORVELLE_WARNING_FLAGS holds the warnings that fail the build on both
# compilers (GCC for Linux, mingw-w64 GCC for Windows). The top-level
# CMakeLists.txt puts them on every target of the project, subsystems, tools
# and tests alike, before any of them is declared.
include_guard(GLOBAL)

# GCC 12's -Wrestrict reports overlapping copies inside std::string that
# cannot happen (assigning or appending a short literal at -O2, GCC bug
# 105329); it is switched off for that compiler only.
set(CORVELLE_WARNING_FLAGS -Wall -Wextra -Wshadow -Werror
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)

function(corvelle_add_subsystem target)
  cmake_parse_arguments(ARG "OS_FACES" ""
    "SOURCES;POSIX_SOURCES;WINDOWS_SOURCES;DEPENDS;PRIVATE_DEPENDS;POSIX_DEPENDS;WINDOWS_DEPENDS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "corvelle_add_subsystem(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(WIN32)
    set(platform_folder windows)
    set(platform_sources ${ARG_WINDOWS_SOURCES})
    set(platform_depends ${ARG_WINDOWS_DEPENDS})
  else()
    set(platform_folder posix)
    set(platform_sources ${ARG_POSIX_SOURCES})
    set(platform_depends ${ARG_POSIX_DEPENDS})
  endif()
  list(TRANSFORM platform_sources PREPEND ${platform_folder}/)

  add_library(${target} STATIC ${ARG_SOURCES} ${platform_sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS} ${platform_depends})
  if(ARG_OS_FACES)
    corvelle_declare_headers(${target} OS_FACES)
  else()
    corvelle_declare_headers(${target})
  endif()
endfunction()

# corvelle_declare_headers(<target> [OS_FACES]): declares the headers of the
# current folder's subsystem as the target's header sets. "face" (public) is
# the headers at the top of the folder, and with OS_FACES also those of
# posix/ and windows/ (the platform layer's, which are the operating
# system's own calls); "own" (private) is every other header of the folder:
# internal/ and the backends. Include paths stay src/ for all; the layering
# test (tests/layering/) is what keeps other subsystems to the face.
function(corvelle_declare_headers target)
  cmake_parse_arguments(ARG "OS_FACES" "" "" ${ARGN})
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB face CONFIGURE_DEPENDS ${folder}/*.h)
  file(GLOB_RECURSE own CONFIGURE_DEPENDS ${folder}/*/*.h)
  if(ARG_OS_FACES)
    file(GLOB os_faces CONFIGURE_DEPENDS ${folder}/posix/*.h ${folder}/windows/*.h)
    list(APPEND face ${os_faces})
    if(os_faces)
      list(REMOVE_ITEM own ${os_faces})
    endif()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(face_scope INTERFACE)
  else()
    set(face_scope PUBLIC)
  endif()
  if(face)
    target_sources(${target} ${face_scope} FILE_SET face TYPE HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}/src
                   FILES ${face})
  endif()
  if(own AND NOT type STREQUAL "INTERFACE_LIBRARY")
    target_sources(${target} PRIVATE FILE_SET own TYPE HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}/src FILES ${own})
  endif()
endfunction()

# Gives a Windows executable the application manifest of cmake/windows/
# (UTF-8 active code page), compiled in by windres. Does nothing elsewhere.
function(corvelle_add_windows_manifest target)
  if(NOT WIN32)
    return()
  endif()
  set(CORVELLE_MANIFEST_FILE ${CMAKE_BINARY_DIR}/windows/launcher.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/launcher.manifest ${CORVELLE_MANIFEST_FILE} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/launcher_manifest.rc.in
                 ${CMAKE_BINARY_DIR}/windows/launcher_manifest.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/windows/launcher_manifest.rc)
endfunction()
