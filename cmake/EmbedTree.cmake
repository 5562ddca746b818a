# Generates a C++ source that carries every file of a folder as a byte array, plus a
# table of { path relative to the folder with "/" separators, bytes, size }, and the bytes of a
# deployment file, when one is given, as the settings built in. The file goes in exactly as it
# is: the launcher checks it at start by the same rules as a config.json.
# Run as: cmake -DTREE_DIR=... [-DSETTINGS_FILE=...] -DOUTPUT=... -P EmbedTree.cmake
# The folder is globbed when the script runs (at build time), so files added to the
# assembled site later are picked up without reconfiguring.

cmake_minimum_required(VERSION 3.25)

foreach(var TREE_DIR OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "EmbedTree: ${var} is not set")
  endif()
endforeach()

get_filename_component(TREE_DIR "${TREE_DIR}" ABSOLUTE)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${TREE_DIR}" "${TREE_DIR}/*")
list(SORT files)
if(NOT "index.html" IN_LIST files)
  message(FATAL_ERROR "EmbedTree: ${TREE_DIR} has no index.html")
endif()

set(arrays "")
set(entries "")

# Appends to `arrays` the bytes of FILE as the array NAME, and sets SIZE_OUT to their count.
function(byte_array file name comment size_out)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # One line per 32 bytes keeps the generated source readable for the compiler and for diff.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
  if(size EQUAL 0)
    set(bytes "0x00,")
  endif()
  set(arrays "${arrays}// ${comment}\nalignas(8) constexpr unsigned char ${name}[] = {\n${bytes}\n};\n\n" PARENT_SCOPE)
  set(${size_out} ${size} PARENT_SCOPE)
endfunction()

set(index 0)
foreach(name IN LISTS files)
  if(name MATCHES "[\"\\\\]")
    message(FATAL_ERROR "EmbedTree: unsupported character in file name '${name}'")
  endif()
  byte_array("${TREE_DIR}/${name}" "file${index}" "${name}" size)
  string(APPEND entries "    {\"${name}\", file${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(built_in_settings "std::nullopt")
if(DEFINED SETTINGS_FILE AND NOT SETTINGS_FILE STREQUAL "")
  byte_array("${SETTINGS_FILE}" "settings" "the settings built in" size)
  set(built_in_settings "std::string_view(reinterpret_cast<const char*>(settings), ${size})")
endif()

set(source "// Generated from the assembled site by cmake/EmbedTree.cmake; do not edit.
#include \"site.h\"

namespace plotnix {
namespace {

${arrays}constexpr SiteFile kFiles[] = {
${entries}};

}  // namespace

EmbeddedSite embeddedSite() { return {kFiles, ${built_in_settings}}; }

}  // namespace plotnix
")

file(WRITE "${OUTPUT}" "${source}")
