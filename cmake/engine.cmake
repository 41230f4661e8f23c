# Shared settings for the engine's libraries.

# Everything the engine links from the system.
add_library(vuma_deps INTERFACE)
target_link_libraries(vuma_deps INTERFACE
  SDL2::SDL2 SDL2_net::SDL2_net CURL::libcurl JPEG::JPEG ZLIB::ZLIB
  PkgConfig::IMGUI PkgConfig::MINIZIP ${CMAKE_DL_LIBS} pthread)
target_include_directories(vuma_deps INTERFACE ${PROJECT_SOURCE_DIR})

# vuma_subsystem(name): a static library from every .cpp in the folder.
function(vuma_subsystem name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main_[a-z]+\\.cpp$")
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(vuma_${name} STATIC ${srcs})
  set_target_properties(vuma_${name} PROPERTIES OUTPUT_NAME ${name})
  target_link_libraries(vuma_${name} PUBLIC vuma_deps)
endfunction()
