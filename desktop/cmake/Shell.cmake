# The desktop executable over GTK 3 + WebKitGTK 4.1 (the shell layer,
# src/CMakeLists.txt), with the page's build output embedded Brotli-compressed.
pkg_check_modules(BROTLI_ENCODER REQUIRED IMPORTED_TARGET libbrotlienc)

set(ORVIK_WEB_DIST "${PROJECT_SOURCE_DIR}/web/dist" CACHE PATH "The page's build output embedded in the executable")
set(ORVIK_ICON_PNG "${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.png")

# Build tool: writes the asset table source.
add_executable(orvik-embed-assets src/shell/embed/embed_assets.cpp src/shell/mime_type.cpp)
target_include_directories(orvik-embed-assets PRIVATE src)
target_link_libraries(orvik-embed-assets PRIVATE PkgConfig::BROTLI_ENCODER)

# orvik_embed_assets(<out-var> <symbol-prefix> <folder>): generates the asset
# table of <folder> and stores the generated source's path in <out-var>.
function(orvik_embed_assets out_var prefix folder)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${folder}/*")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/generated/${prefix}_assets.cpp")
  add_custom_command(
    OUTPUT "${source}"
    COMMAND orvik-embed-assets "${source}" "${prefix}" "${folder}" "${ORVIK_ICON_PNG}"
    DEPENDS orvik-embed-assets ${inputs} "${ORVIK_ICON_PNG}"
    COMMENT "Embedding ${folder}"
    VERBATIM)
  set(${out_var} "${source}" PARENT_SCOPE)
endfunction()

orvik_embed_assets(ORVIK_PAGE_ASSETS orvik_page "${ORVIK_WEB_DIST}")
target_sources(orvik_shell PRIVATE "${ORVIK_PAGE_INTERFACE_CPP}")
add_executable(orvik-desktop src/main.cpp "${ORVIK_PAGE_ASSETS}")
target_link_libraries(orvik-desktop PRIVATE orvik_shell)
# The program that links the shell hands it its asset table; the shell's link
# check (cmake/Layers.cmake) takes the page's.
if(TARGET orvik_shell_links)
  target_sources(orvik_shell_links PRIVATE "${ORVIK_PAGE_ASSETS}")
endif()
include(cmake/Install.cmake)
