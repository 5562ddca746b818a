# Assembles the served site: the page from web/ and the vendored script libraries from
# node_modules. The page's settings block stays as web/index.html has it: the launcher fills it
# at start with the settings in effect (and the page tests with each test's own).
# Run as: cmake -DWEB_DIR=... -DNODE_MODULES=... -DOUT_DIR=... -DSTAMP=... -P AssembleSite.cmake

foreach(var WEB_DIR NODE_MODULES OUT_DIR STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "AssembleSite: ${var} is not set")
  endif()
endforeach()

# Vendored libraries: source inside node_modules -> name inside vendor/.
set(VENDOR_FILES
  "crypto-js/crypto-js.js=crypto-js.js"
  "@emailjs/browser/dist/email.min.js=email.min.js")

# The launcher finds the block by these exact tags (launcher/src/settings_block.h).
file(READ "${WEB_DIR}/index.html" page)
string(FIND "${page}" "<script type=\"application/json\" id=\"settings\">" block_start)
if(block_start EQUAL -1)
  message(FATAL_ERROR "AssembleSite: web/index.html has no settings block <script type=\"application/json\" id=\"settings\">")
endif()

file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}/vendor")
file(COPY "${WEB_DIR}/" DESTINATION "${OUT_DIR}" PATTERN "CMakeLists.txt" EXCLUDE PATTERN "README.md" EXCLUDE)

foreach(entry IN LISTS VENDOR_FILES)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  if(NOT EXISTS "${NODE_MODULES}/${from}")
    message(FATAL_ERROR "AssembleSite: ${NODE_MODULES}/${from} is missing; run scripts/deps.sh (npm ci)")
  endif()
  configure_file("${NODE_MODULES}/${from}" "${OUT_DIR}/vendor/${to}" COPYONLY)
endforeach()
file(TOUCH "${STAMP}")
