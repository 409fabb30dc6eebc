# Extra libraries of libplatform: FreeType draws the text, libpng writes
# screen captures.
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
target_link_libraries(platform PRIVATE Freetype::Freetype PNG::PNG)
