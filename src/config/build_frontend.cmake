# Runs the front end's build into $VELMARO_DIST. Called from the front end's folder.
if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/node_modules/.bin/vite")
  message(FATAL_ERROR "frontend/node_modules is missing: run scripts/install-deps.sh first")
endif()
execute_process(
  COMMAND npm run --silent build -- --outDir "$ENV{VELMARO_DIST}" --emptyOutDir
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "npm run build failed (${rc})")
endif()
