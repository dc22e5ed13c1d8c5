# Builds the web UI with npm and turns its output into a generated C++
# source that embeds every file.

set(QUILLMAP_NODE_BIN ${CMAKE_SOURCE_DIR}/.tools/node/bin)
file(GLOB_RECURSE QUILLMAP_WEB_INPUTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/web/src/*
  ${CMAKE_SOURCE_DIR}/web/static/*)
list(APPEND QUILLMAP_WEB_INPUTS
  ${CMAKE_SOURCE_DIR}/web/package-lock.json
  ${CMAKE_SOURCE_DIR}/web/svelte.config.js
  ${CMAKE_SOURCE_DIR}/web/vite.config.ts)

set(QUILLMAP_WEB_STAMP ${CMAKE_BINARY_DIR}/web-build.stamp)
add_custom_command(
  OUTPUT ${QUILLMAP_WEB_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env "PATH=${QUILLMAP_NODE_BIN}:$ENV{PATH}" npm run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${QUILLMAP_WEB_STAMP}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web
  DEPENDS ${QUILLMAP_WEB_INPUTS}
  COMMENT "Building the web UI"
  VERBATIM)

add_executable(embed_assets ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI)

set(QUILLMAP_GENERATED_ASSETS ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${QUILLMAP_GENERATED_ASSETS}
  COMMAND embed_assets ${QUILLMAP_WEB_DIST} ${QUILLMAP_GENERATED_ASSETS}
  DEPENDS embed_assets ${QUILLMAP_WEB_STAMP}
  COMMENT "Embedding the web UI"
  VERBATIM)

set(QUILLMAP_GENERATED_SOURCES ${QUILLMAP_GENERATED_ASSETS})
