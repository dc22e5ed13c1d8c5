# Builds the web UI with npm and turns its output into the embedded asset
# table (see tools/embed_assets.cpp).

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

# The embedding tool shares the table code with the program, so both agree
# on the hashing by construction.
add_executable(embed_assets
  ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp
  ${CMAKE_SOURCE_DIR}/src/config/asset_pack.cpp
  ${CMAKE_SOURCE_DIR}/src/config/perfect_hash.cpp
  ${CMAKE_SOURCE_DIR}/src/config/siphash.cpp)
target_include_directories(embed_assets PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI PkgConfig::SODIUM Threads::Threads)

# The compressed files go into one blob pulled in by an assembler file with
# `.incbin`; the C++ side holds only the tables. This keeps a UI of tens of
# megabytes quick to compile.
enable_language(ASM)
set(QUILLMAP_ASSET_QUALITY 11 CACHE STRING "Brotli quality of the embedded web UI (0-11)")
set(QUILLMAP_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(QUILLMAP_GENERATED_ASSETS
  ${QUILLMAP_GENERATED_DIR}/embedded_assets.cpp
  ${QUILLMAP_GENERATED_DIR}/embedded_assets.S)
add_custom_command(
  OUTPUT ${QUILLMAP_GENERATED_ASSETS} ${QUILLMAP_GENERATED_DIR}/embedded_assets.bin
  COMMAND embed_assets --quality ${QUILLMAP_ASSET_QUALITY} --cache ${CMAKE_BINARY_DIR}/asset-cache
          ${QUILLMAP_WEB_DIST} ${QUILLMAP_GENERATED_DIR}
  DEPENDS embed_assets ${QUILLMAP_WEB_STAMP}
  COMMENT "Embedding the web UI"
  VERBATIM)
set_source_files_properties(${QUILLMAP_GENERATED_DIR}/embedded_assets.S PROPERTIES
  OBJECT_DEPENDS ${QUILLMAP_GENERATED_DIR}/embedded_assets.bin)

set(QUILLMAP_GENERATED_SOURCES ${QUILLMAP_GENERATED_ASSETS})
