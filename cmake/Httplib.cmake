# cpp-httplib 0.53.1, header-only in every build, vendored under third_party/cpp-httplib
# (see its VERSION file).
set(PLOTNIX_HTTPLIB_DIR "${CMAKE_SOURCE_DIR}/third_party/cpp-httplib")

find_package(Threads REQUIRED)
add_library(plotnix_httplib INTERFACE)
add_library(plotnix::httplib ALIAS plotnix_httplib)
target_include_directories(plotnix_httplib SYSTEM INTERFACE "${PLOTNIX_HTTPLIB_DIR}")
target_link_libraries(plotnix_httplib INTERFACE Threads::Threads)
if(WIN32)
  target_link_libraries(plotnix_httplib INTERFACE ws2_32)
  # The library needs Windows 10's socket calls.
  target_compile_definitions(plotnix_httplib INTERFACE _WIN32_WINNT=0x0A00)
endif()
