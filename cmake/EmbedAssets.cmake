# Embedding a folder of page files into a C++ source at build time.
#
#   corvelle_embed_assets(OUTPUT <file.cpp> DIR <folder> FUNCTION <name>
#                         [CODEC brotli|stored] [DEPENDS <files or targets>...])
#
# Adds a custom command that runs corvelle-embed-assets on DIR when anything
# in DEPENDS changes; the generated file defines
# corvelle::shell::AssetTable <name>() (see src/shell/internal/asset_table.h).
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
set(embed_assets_source ${PROJECT_SOURCE_DIR}/tools/embed-assets/embed_assets.cpp)
if(CMAKE_CROSSCOMPILING)
  # The program only decodes; the tool runs on this machine at build time, so
  # it is built with the host's compiler and the host's Brotli.
  pkg_check_modules(CORVELLE_BROTLI REQUIRED IMPORTED_TARGET GLOBAL libbrotlidec)
  if(NOT TARGET corvelle-embed-assets)
    find_program(CORVELLE_HOST_CXX NAMES c++ g++ REQUIRED)
    set(host_tool ${CMAKE_BINARY_DIR}/host-tools/corvelle-embed-assets)
    add_custom_command(
      OUTPUT ${host_tool}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host-tools
      COMMAND ${CORVELLE_HOST_CXX} -std=c++20 -O2 ${embed_assets_source} -o ${host_tool} -lbrotlienc
      DEPENDS ${embed_assets_source}
      COMMENT "Building corvelle-embed-assets for this machine"
      VERBATIM)
    add_custom_target(corvelle-embed-assets DEPENDS ${host_tool})
    set_property(GLOBAL PROPERTY CORVELLE_EMBED_ASSETS_PROGRAM ${host_tool})
  endif()
else()
  pkg_check_modules(CORVELLE_BROTLI REQUIRED IMPORTED_TARGET GLOBAL libbrotlienc libbrotlidec)
  if(NOT TARGET corvelle-embed-assets)
    add_executable(corvelle-embed-assets ${embed_assets_source})
    target_link_libraries(corvelle-embed-assets PRIVATE PkgConfig::CORVELLE_BROTLI)
    set_property(GLOBAL PROPERTY CORVELLE_EMBED_ASSETS_PROGRAM $<TARGET_FILE:corvelle-embed-assets>)
  endif()
endif()

function(corvelle_embed_assets)
  cmake_parse_arguments(ARG "" "OUTPUT;DIR;FUNCTION;CODEC" "DEPENDS" ${ARGN})
  if(NOT ARG_CODEC)
    set(ARG_CODEC brotli)
  endif()
  get_property(program GLOBAL PROPERTY CORVELLE_EMBED_ASSETS_PROGRAM)
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${program} --dir ${ARG_DIR} --output ${ARG_OUTPUT} --function ${ARG_FUNCTION}
            --codec ${ARG_CODEC}
    DEPENDS corvelle-embed-assets ${program} ${ARG_DEPENDS}
    COMMENT "Embedding ${ARG_DIR} as ${ARG_FUNCTION}()"
    VERBATIM)
endfunction()
