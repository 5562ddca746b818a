# nlohmann-json (Debian's nlohmann-json3-dev, header-only) as plotnix::json. A cross-build
# reaches the host's copy through a folder of its own that holds only that library, so no
# other header of the host's system is ever found instead of the target's.
if(CMAKE_CROSSCOMPILING)
  find_path(PLOTNIX_HOST_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(json_include "${CMAKE_BINARY_DIR}/host-json")
  file(MAKE_DIRECTORY "${json_include}")
  file(CREATE_LINK "${PLOTNIX_HOST_JSON_INCLUDE}/nlohmann" "${json_include}/nlohmann" SYMBOLIC)
  add_library(plotnix_json INTERFACE)
  target_include_directories(plotnix_json SYSTEM INTERFACE "${json_include}")
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  add_library(plotnix_json INTERFACE)
  target_link_libraries(plotnix_json INTERFACE nlohmann_json::nlohmann_json)
endif()
add_library(plotnix::json ALIAS plotnix_json)
