# cpp-httplib, header-only in every build: the full header comes from Debian's source
# package (scripts/deps.sh puts it under .deps/cpp-httplib).
set(PLOTNIX_HTTPLIB_DIR "${CMAKE_SOURCE_DIR}/.deps/cpp-httplib" CACHE PATH
    "Folder holding the full single-file httplib.h")
if(NOT EXISTS "${PLOTNIX_HTTPLIB_DIR}/httplib.h")
  message(FATAL_ERROR "httplib.h not found in ${PLOTNIX_HTTPLIB_DIR}; run scripts/deps.sh first")
endif()

find_package(Threads REQUIRED)
add_library(plotnix_httplib INTERFACE)
add_library(plotnix::httplib ALIAS plotnix_httplib)
target_include_directories(plotnix_httplib SYSTEM INTERFACE "${PLOTNIX_HTTPLIB_DIR}")
target_link_libraries(plotnix_httplib INTERFACE Threads::Threads)
if(WIN32)
  target_link_libraries(plotnix_httplib INTERFACE ws2_32)
  # Windows 10 and later: lets the header use the modern socket calls.
  target_compile_definitions(plotnix_httplib INTERFACE _WIN32_WINNT=0x0A00)
endif()
