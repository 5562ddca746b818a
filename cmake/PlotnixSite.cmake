# The steps that the product and its end-to-end test copy share: a site assembled from web/
# with one deployment's settings, and a launcher executable that embeds such a site.

# plotnix_add_site(<target> DEPLOY_FILE <file> OUT_DIR <folder>)
# <target> assembles the page, the vendored libraries and the deployment's settings into
# <folder> (marked done by <folder>.stamp), again whenever the page, the libraries or the
# deployment file change, and writes the page's Content-Security-Policy for that deployment
# into <folder>.content-security-policy.txt (the target's PLOTNIX_PAGE_POLICY).
function(plotnix_add_site target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DEPLOY_FILE;OUT_DIR" "")
  file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/web/*")
  list(FILTER web_sources EXCLUDE REGEX "CMakeLists\\.txt$")
  set(stamp "${arg_OUT_DIR}.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}"
            "-DWEB_DIR=${CMAKE_SOURCE_DIR}/web"
            "-DNODE_MODULES=${CMAKE_SOURCE_DIR}/node_modules"
            "-DDEPLOY_FILE=${arg_DEPLOY_FILE}"
            "-DOUT_DIR=${arg_OUT_DIR}"
            "-DSTAMP=${stamp}"
            -P "${CMAKE_SOURCE_DIR}/cmake/AssembleSite.cmake"
    DEPENDS ${web_sources} "${arg_DEPLOY_FILE}" "${CMAKE_SOURCE_DIR}/cmake/AssembleSite.cmake"
            "${CMAKE_SOURCE_DIR}/package-lock.json"
    COMMENT "Assembling the site in ${arg_OUT_DIR}"
    VERBATIM)
  set(policy "${arg_OUT_DIR}.content-security-policy.txt")
  add_custom_command(
    OUTPUT "${policy}"
    COMMAND "${CMAKE_COMMAND}" "-DDEPLOY_FILE=${arg_DEPLOY_FILE}" "-DOUTPUT=${policy}"
            -P "${CMAKE_SOURCE_DIR}/cmake/ContentSecurityPolicy.cmake"
    DEPENDS "${arg_DEPLOY_FILE}" "${CMAKE_SOURCE_DIR}/cmake/ContentSecurityPolicy.cmake"
    COMMENT "Building the page's Content-Security-Policy from ${arg_DEPLOY_FILE}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${stamp}" "${policy}")
  set_target_properties(${target} PROPERTIES
    PLOTNIX_SITE_DIR "${arg_OUT_DIR}" PLOTNIX_SITE_STAMP "${stamp}" PLOTNIX_PAGE_POLICY "${policy}")
endfunction()

# plotnix_add_launcher(<target> SITE <site target> USUAL_PORT <port>)
# The launcher executable <target> (launcher/main.cpp over the plotnix_launcher library),
# carrying the site that <site target> assembles and its page policy, generated into a source
# file whenever either is rebuilt. It serves on 127.0.0.1:<port> unless that is taken.
function(plotnix_add_launcher target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SITE;USUAL_PORT" "")
  if(NOT arg_USUAL_PORT MATCHES "^[1-9][0-9]*$" OR arg_USUAL_PORT GREATER 65535)
    message(FATAL_ERROR "plotnix_add_launcher(${target}): USUAL_PORT '${arg_USUAL_PORT}' is not a port")
  endif()
  get_target_property(site_dir ${arg_SITE} PLOTNIX_SITE_DIR)
  get_target_property(site_stamp ${arg_SITE} PLOTNIX_SITE_STAMP)
  get_target_property(site_policy ${arg_SITE} PLOTNIX_PAGE_POLICY)
  set(embedded_source "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded_site.cpp")
  add_custom_command(
    OUTPUT "${embedded_source}"
    COMMAND "${CMAKE_COMMAND}" "-DTREE_DIR=${site_dir}" "-DPOLICY_FILE=${site_policy}"
            "-DOUTPUT=${embedded_source}" -P "${CMAKE_SOURCE_DIR}/cmake/EmbedTree.cmake"
    DEPENDS "${site_stamp}" "${site_policy}" ${arg_SITE} "${CMAKE_SOURCE_DIR}/cmake/EmbedTree.cmake"
    COMMENT "Embedding the site from ${site_dir}"
    VERBATIM)
  add_executable(${target} "${CMAKE_SOURCE_DIR}/launcher/main.cpp" "${embedded_source}")
  target_link_libraries(${target} PRIVATE plotnix_launcher)
  target_compile_definitions(${target} PRIVATE PLOTNIX_USUAL_PORT=${arg_USUAL_PORT})
endfunction()
