# Runs the front-end's build into OUT_DIR (cmake -P; UI_DIR, OUT_DIR, NPM).
# The output goes to the build folder rather than ui/dist so that several
# build folders never write the same files at once.
if(NOT EXISTS "${UI_DIR}/node_modules")
  message(FATAL_ERROR "${UI_DIR}/node_modules is missing: run scripts/setup-deps (or npm ci in ui/), "
                      "or configure with -DCORVELLE_BUILD_PAGE=OFF for the placeholder page")
endif()
execute_process(
  COMMAND "${NPM}" run build -- --outDir "${OUT_DIR}" --emptyOutDir
  WORKING_DIRECTORY "${UI_DIR}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm run build failed in ${UI_DIR} (${status})")
endif()
