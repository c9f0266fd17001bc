/*
 * Reads a PNG file into its width, its height and four bytes per pixel. It returns an empty
 * picture when the header cannot be read or decoding fails.
 */
#include "support/PngPicture.h"


#include "platform/gfx/ImageReaders.h"
#include "support/TestSupport.h"

PngPicture readPngPicture(const std::filesystem::path& path) {
    const std::string file = readWholeFile(path);
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    PngPicture picture;
    image::ImageHeader header;
    if (!image::readPngHeader(bytes, header)) return picture;
    picture.width = header.info.Width;
    picture.height = header.info.Height;
    picture.argb.resize(std::size_t(picture.width) * picture.height);
    // The row stride is four bytes per pixel, so a picture 640 pixels wide has rows of 2560 bytes.
    image::PixelTarget target{reinterpret_cast<std::uint8_t*>(picture.argb.data()),
                              std::int32_t(picture.width * 4), picture.width, picture.height};
    if (!image::decodePng(bytes, target)) picture = PngPicture();
    return picture;
}
