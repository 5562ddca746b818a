# Generates a C++ source that carries every file of a folder as a byte array, plus a
# table of { path relative to the folder with "/" separators, bytes, size }, and the text of
# the policy file as the policy the site's pages are served with.
# Run as: cmake -DTREE_DIR=... -DPOLICY_FILE=... -DOUTPUT=... -P EmbedTree.cmake
# The folder is globbed when the script runs (at build time), so files added to the
# assembled site later are picked up without reconfiguring.

cmake_minimum_required(VERSION 3.25)

foreach(var TREE_DIR POLICY_FILE OUTPUT)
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
set(index 0)
foreach(name IN LISTS files)
  if(name MATCHES "[\"\\\\]")
    message(FATAL_ERROR "EmbedTree: unsupported character in file name '${name}'")
  endif()
  file(READ "${TREE_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # One line per 32 bytes keeps the generated source readable for the compiler and for diff.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
  if(size EQUAL 0)
    set(bytes "0x00,")
  endif()
  string(APPEND arrays "// ${name}\nalignas(8) constexpr unsigned char file${index}[] = {\n${bytes}\n};\n\n")
  string(APPEND entries "    {\"${name}\", file${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

# The policy goes into a header value: printable ASCII only, and nothing that would end the
# C++ string literal early.
file(READ "${POLICY_FILE}" policy)
if(NOT policy MATCHES "^[ -~]+$" OR policy MATCHES "[\"\\\\]")
  message(FATAL_ERROR "EmbedTree: ${POLICY_FILE} is empty or holds characters a header value cannot")
endif()

set(source "// Generated from the assembled site by cmake/EmbedTree.cmake; do not edit.
#include \"site.h\"

namespace plotnix {
namespace {

${arrays}constexpr SiteFile kFiles[] = {
${entries}};

}  // namespace

Site embeddedSite() { return {kFiles, \"${policy}\"}; }

}  // namespace plotnix
")

file(WRITE "${OUTPUT}" "${source}")
