# corvelle_page_files(<dir-var> <depends-var>): the folder of page files that
# the launcher embeds, and what building it depends on. With ui/package.json
# present and CORVELLE_BUILD_PAGE on, that is ui/ built by npm into the build
# folder (BuildPage.cmake, run whenever a file of ui/ changes); otherwise the
# placeholder page of config/placeholder/. The global property
# CORVELLE_PAGE_IS_PLACEHOLDER says which, for the tests.
include_guard(GLOBAL)
option(CORVELLE_BUILD_PAGE "Build ui/ with npm and embed it (OFF: embed config/placeholder/)" ON)

function(corvelle_page_files dir_var depends_var)
  set(ui_dir ${PROJECT_SOURCE_DIR}/ui)
  # Globbed with CONFIGURE_DEPENDS so that ui/package.json appearing later
  # switches from the placeholder to the real page.
  file(GLOB ui_package CONFIGURE_DEPENDS ${ui_dir}/package.json)
  if(NOT (CORVELLE_BUILD_PAGE AND ui_package))
    set(page_dir ${PROJECT_SOURCE_DIR}/config/placeholder)
    file(GLOB_RECURSE page_depends CONFIGURE_DEPENDS ${page_dir}/*)
    set_property(GLOBAL PROPERTY CORVELLE_PAGE_IS_PLACEHOLDER ON)
    set(${dir_var} ${page_dir} PARENT_SCOPE)
    set(${depends_var} ${page_depends} PARENT_SCOPE)
    return()
  endif()
  find_program(CORVELLE_NPM npm REQUIRED)
  file(GLOB_RECURSE ui_inputs CONFIGURE_DEPENDS ${ui_dir}/src/* ${ui_dir}/public/*)
  file(GLOB ui_top_files CONFIGURE_DEPENDS ${ui_dir}/*.html ${ui_dir}/*.json ${ui_dir}/*.ts ${ui_dir}/*.js
       ${ui_dir}/*.mjs)
  set(page_dir ${CMAKE_CURRENT_BINARY_DIR}/page-dist)
  set(page_stamp ${CMAKE_CURRENT_BINARY_DIR}/page-dist.stamp)
  add_custom_command(
    OUTPUT ${page_stamp}
    COMMAND ${CMAKE_COMMAND} -DUI_DIR=${ui_dir} -DOUT_DIR=${page_dir} -DNPM=${CORVELLE_NPM} -P
            ${PROJECT_SOURCE_DIR}/cmake/BuildPage.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${page_stamp}
    DEPENDS ${ui_inputs} ${ui_top_files} ${PROJECT_SOURCE_DIR}/cmake/BuildPage.cmake
    COMMENT "Building the page (npm run build in ui/)"
    VERBATIM)
  set_property(GLOBAL PROPERTY CORVELLE_PAGE_IS_PLACEHOLDER OFF)
  set(${dir_var} ${page_dir} PARENT_SCOPE)
  set(${depends_var} ${page_stamp} PARENT_SCOPE)
endfunction()
