# Extra libraries of libplatform: fontconfig chooses the faces, FreeType
# draws the text, libpng writes screen captures.
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(PNG REQUIRED)
target_link_libraries(platform PRIVATE Freetype::Freetype Fontconfig::Fontconfig PNG::PNG)
