# Assembles the served site: the page from web/, the vendored script libraries from
# node_modules, and the deployment's settings written into index.html's settings block.
# Run as: cmake -DWEB_DIR=... -DNODE_MODULES=... -DDEPLOY_FILE=... -DOUT_DIR=... -DSTAMP=... -P AssembleSite.cmake

foreach(var WEB_DIR NODE_MODULES DEPLOY_FILE OUT_DIR STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "AssembleSite: ${var} is not set")
  endif()
endforeach()

set(SETTING_NAMES
  GITHUB_TOKEN GITHUB_OWNER GITHUB_REPO GITHUB_API_ROOT GITHUB_RAW_ROOT SECRET_KEY
  EMAILJS_PUBLIC_KEY EMAILJS_SERVICE_ID EMAILJS_TEMPLATE_ID EMAILJS_ORIGIN)

# Vendored libraries: source inside node_modules -> name inside vendor/.
set(VENDOR_FILES
  "crypto-js/crypto-js.js=crypto-js.js"
  "@emailjs/browser/dist/email.min.js=email.min.js")

file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}/vendor")
file(COPY "${WEB_DIR}/" DESTINATION "${OUT_DIR}" PATTERN "CMakeLists.txt" EXCLUDE)

foreach(entry IN LISTS VENDOR_FILES)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  if(NOT EXISTS "${NODE_MODULES}/${from}")
    message(FATAL_ERROR "AssembleSite: ${NODE_MODULES}/${from} is missing; run scripts/deps.sh (npm ci)")
  endif()
  configure_file("${NODE_MODULES}/${from}" "${OUT_DIR}/vendor/${to}" COPYONLY)
endforeach()

file(READ "${DEPLOY_FILE}" settings)
string(JSON kind ERROR_VARIABLE json_error TYPE "${settings}")
if(json_error OR NOT kind STREQUAL "OBJECT")
  message(FATAL_ERROR "AssembleSite: ${DEPLOY_FILE} is not a JSON object ${json_error}")
endif()
foreach(name IN LISTS SETTING_NAMES)
  string(JSON value ERROR_VARIABLE missing GET "${settings}" "${name}")
  if(missing)
    message(FATAL_ERROR "AssembleSite: ${DEPLOY_FILE} lacks the setting ${name}")
  endif()
endforeach()
# Inside a script element only "</" could end the block early; \u003c is the same JSON text.
string(REPLACE "<" "\\u003c" settings "${settings}")
string(STRIP "${settings}" settings)

set(index "${OUT_DIR}/index.html")
file(READ "${index}" page)
set(block_re "<script type=\"application/json\" id=\"settings\">[^<]*</script>")
string(REGEX MATCH "${block_re}" found "${page}")
if(NOT found)
  message(FATAL_ERROR "AssembleSite: web/index.html has no settings block")
endif()
# A plain replacement: the settings may hold backslashes (\u003c, JSON escapes), which a regular
# expression's replacement would read as its own escapes.
string(REPLACE "${found}"
  "<script type=\"application/json\" id=\"settings\">${settings}</script>" page "${page}")
file(WRITE "${index}" "${page}")
file(TOUCH "${STAMP}")
