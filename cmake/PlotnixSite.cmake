# The steps that the product and its end-to-end test copy share: the site assembled from web/,
# and a launcher executable that embeds it, with a deployment's settings built in or none.

# plotnix_add_site(<target> OUT_DIR <folder>)
# <target> assembles the page and the vendored libraries into <folder> (marked done by
# <folder>.stamp), again whenever the page or the libraries change.
function(plotnix_add_site target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUT_DIR" "")
  file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/web/*")
  list(FILTER web_sources EXCLUDE REGEX "CMakeLists\\.txt$")
  set(stamp "${arg_OUT_DIR}.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}"
            "-DWEB_DIR=${CMAKE_SOURCE_DIR}/web"
            "-DNODE_MODULES=${CMAKE_SOURCE_DIR}/node_modules"
            "-DOUT_DIR=${arg_OUT_DIR}"
            "-DSTAMP=${stamp}"
            -P "${CMAKE_SOURCE_DIR}/cmake/AssembleSite.cmake"
    DEPENDS ${web_sources} "${CMAKE_SOURCE_DIR}/cmake/AssembleSite.cmake"
            "${CMAKE_SOURCE_DIR}/package-lock.json"
    COMMENT "Assembling the site in ${arg_OUT_DIR}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${stamp}")
  set_target_properties(${target} PROPERTIES PLOTNIX_SITE_DIR "${arg_OUT_DIR}" PLOTNIX_SITE_STAMP "${stamp}")
endfunction()

# plotnix_add_launcher(<target> SITE <site target> USUAL_PORT <port> [SETTINGS_FILE <file>])
# The launcher executable <target> (launcher/main.cpp over the plotnix_launcher library),
# carrying the site that <site target> assembles and, when given, the deployment file as its
# built-in settings, generated into a source file whenever either changes. It serves on
# 127.0.0.1:<port> unless that is taken.
function(plotnix_add_launcher target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SITE;USUAL_PORT;SETTINGS_FILE" "")
  if(NOT arg_USUAL_PORT MATCHES "^[1-9][0-9]*$" OR arg_USUAL_PORT GREATER 65535)
    message(FATAL_ERROR "plotnix_add_launcher(${target}): USUAL_PORT '${arg_USUAL_PORT}' is not a port")
  endif()
  if(arg_SETTINGS_FILE AND NOT EXISTS "${arg_SETTINGS_FILE}")
    message(FATAL_ERROR "plotnix_add_launcher(${target}): no deployment file at ${arg_SETTINGS_FILE}")
  endif()
  get_target_property(site_dir ${arg_SITE} PLOTNIX_SITE_DIR)
  get_target_property(site_stamp ${arg_SITE} PLOTNIX_SITE_STAMP)
  set(embedded_source "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded_site.cpp")
  add_custom_command(
    OUTPUT "${embedded_source}"
    COMMAND "${CMAKE_COMMAND}" "-DTREE_DIR=${site_dir}" "-DSETTINGS_FILE=${arg_SETTINGS_FILE}"
            "-DOUTPUT=${embedded_source}" -P "${CMAKE_SOURCE_DIR}/cmake/EmbedTree.cmake"
    DEPENDS "${site_stamp}" ${arg_SITE} ${arg_SETTINGS_FILE} "${CMAKE_SOURCE_DIR}/cmake/EmbedTree.cmake"
    COMMENT "Embedding the site from ${site_dir}"
    VERBATIM)
  add_executable(${target} "${CMAKE_SOURCE_DIR}/launcher/main.cpp" "${embedded_source}")
  target_link_libraries(${target} PRIVATE plotnix_launcher)
  target_compile_definitions(${target} PRIVATE PLOTNIX_USUAL_PORT=${arg_USUAL_PORT})
  set_target_properties(${target} PROPERTIES PLOTNIX_SETTINGS_FILE "${arg_SETTINGS_FILE}")
endfunction()
