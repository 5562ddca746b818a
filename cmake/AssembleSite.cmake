# Assembles the served site: the page from web/, the vendored script libraries from
# node_modules, and the deployment's settings written into index.html's settings block.
# Run as: cmake -DWEB_DIR=... -DNODE_MODULES=... -DDEPLOY_FILE=... -DOUT_DIR=... -DSTAMP=... -P AssembleSite.cmake

foreach(var WEB_DIR NODE_MODULES DEPLOY_FILE OUT_DIR STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "AssembleSite: ${var} is not set")
  endif()
endforeach()

# Settings the page cannot work without: each must be a non-empty text. EMAILJS_ORIGIN may
# be empty or absent, meaning the mail library's own default address.
set(REQUIRED_SETTING_NAMES
  GITHUB_TOKEN GITHUB_OWNER GITHUB_REPO GITHUB_API_ROOT GITHUB_RAW_ROOT SECRET_KEY
  EMAILJS_PUBLIC_KEY EMAILJS_SERVICE_ID EMAILJS_TEMPLATE_ID)
set(OPTIONAL_SETTING_NAMES EMAILJS_ORIGIN)

file(READ "${DEPLOY_FILE}" settings)
string(JSON kind ERROR_VARIABLE json_error TYPE "${settings}")
if(json_error OR NOT kind STREQUAL "OBJECT")
  message(FATAL_ERROR "AssembleSite: ${DEPLOY_FILE} is not a JSON object ${json_error}")
endif()
# Every unusable setting is named at once, so one edit of the file can mend them all.
set(unusable "")
foreach(name IN LISTS REQUIRED_SETTING_NAMES)
  string(JSON type ERROR_VARIABLE missing TYPE "${settings}" "${name}")
  if(NOT missing AND type STREQUAL "STRING")
    string(JSON value GET "${settings}" "${name}")
  endif()
  if(missing OR NOT type STREQUAL "STRING" OR value STREQUAL "")
    list(APPEND unusable "${name}")
  endif()
endforeach()
foreach(name IN LISTS OPTIONAL_SETTING_NAMES)
  string(JSON type ERROR_VARIABLE missing TYPE "${settings}" "${name}")
  if(NOT missing AND NOT type STREQUAL "STRING")
    list(APPEND unusable "${name}")
  endif()
endforeach()
if(unusable)
  list(JOIN unusable ", " unusable)
  message(FATAL_ERROR "AssembleSite: ${DEPLOY_FILE}: these settings are missing, empty or not texts: ${unusable}")
endif()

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

# Inside a script element only "</" could end the block early; \u003c is the same JSON text.
string(REPLACE "<" "\\u003c" settings "${settings}")
string(STRIP "${settings}" settings)

# The settings go between the block's tags by plain string operations: the deployment's
# text must reach the page byte for byte, and a regular-expression replacement would read
# its backslashes as escapes.
set(index "${OUT_DIR}/index.html")
file(READ "${index}" page)
set(block_start "<script type=\"application/json\" id=\"settings\">")
string(FIND "${page}" "${block_start}" start)
if(start EQUAL -1)
  message(FATAL_ERROR "AssembleSite: web/index.html has no settings block")
endif()
string(LENGTH "${block_start}" start_length)
math(EXPR content_start "${start} + ${start_length}")
string(SUBSTRING "${page}" ${content_start} -1 rest)
string(FIND "${rest}" "</script>" content_length)
if(content_length EQUAL -1)
  message(FATAL_ERROR "AssembleSite: the settings block of web/index.html is not closed")
endif()
string(SUBSTRING "${page}" 0 ${content_start} before)
string(SUBSTRING "${rest}" ${content_length} -1 after)
file(WRITE "${index}" "${before}${settings}${after}")
file(TOUCH "${STAMP}")
