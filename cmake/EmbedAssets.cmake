# Embedding a folder of page files into a C++ source at build time.
#
#   corvelle_embed_assets(OUTPUT <file.cpp> DIR <folder> FUNCTION <name>
#                         [CODEC brotli|stored] [DEPENDS <files or targets>...])
#
# Adds a custom command that runs corvelle-embed-assets on DIR when anything
# in DEPENDS changes; the generated file defines
# corvelle::shell::AssetTable <name>() (see src/shell/asset_table.h).
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(CORVELLE_BROTLI REQUIRED IMPORTED_TARGET GLOBAL libbrotlienc libbrotlidec)

if(NOT TARGET corvelle-embed-assets)
  add_executable(corvelle-embed-assets ${PROJECT_SOURCE_DIR}/tools/embed-assets/embed_assets.cpp)
  target_link_libraries(corvelle-embed-assets PRIVATE PkgConfig::CORVELLE_BROTLI)
endif()

function(corvelle_embed_assets)
  cmake_parse_arguments(ARG "" "OUTPUT;DIR;FUNCTION;CODEC" "DEPENDS" ${ARGN})
  if(NOT ARG_CODEC)
    set(ARG_CODEC brotli)
  endif()
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND corvelle-embed-assets --dir ${ARG_DIR} --output ${ARG_OUTPUT} --function ${ARG_FUNCTION}
            --codec ${ARG_CODEC}
    DEPENDS corvelle-embed-assets ${ARG_DEPENDS}
    COMMENT "Embedding ${ARG_DIR} as ${ARG_FUNCTION}()"
    VERBATIM)
endfunction()
