# cpp-httplib 0.53.1, vendored under third_party/cpp-httplib (see its VERSION file), built in
# its split form (split/httplib.h with the declarations, split/httplib.cc with the code, made
# from the single header by third_party/cpp-httplib/split.py): the library's code is compiled
# once per build instead of in every file that includes it.
set(PLOTNIX_HTTPLIB_DIR "${CMAKE_SOURCE_DIR}/third_party/cpp-httplib/split")

find_package(Threads REQUIRED)
add_library(plotnix_httplib STATIC "${PLOTNIX_HTTPLIB_DIR}/httplib.cc")
add_library(plotnix::httplib ALIAS plotnix_httplib)
target_include_directories(plotnix_httplib SYSTEM PUBLIC "${PLOTNIX_HTTPLIB_DIR}")
target_link_libraries(plotnix_httplib PUBLIC Threads::Threads)
if(WIN32)
  target_link_libraries(plotnix_httplib PUBLIC ws2_32)
  # The library needs Windows 10's socket calls.
  target_compile_definitions(plotnix_httplib PUBLIC _WIN32_WINNT=0x0A00)
endif()
