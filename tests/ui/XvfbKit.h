#pragma once
// What the tests of the real program under Xvfb share.
#include <QImage>
#include <cstdint>
#include <string>

namespace uitest {

// The picture an Xvfb screen keeps in its frame buffer file (the X window
// dump format), as an image.
inline QImage ReadScreenDump(const std::string& bytes)
{
    auto field = [&](std::size_t i) -> std::uint32_t {
        if (bytes.size() < 4 * (i + 1))
            return 0;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    };
    const std::uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                        bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const std::size_t pixels = std::size_t(headerSize) + std::size_t(colours) * 12;
    if (bitsPerPixel != 32 || width == 0 || bytes.size() < pixels + std::size_t(bytesPerLine) * height)
        return {};
    QImage img(int(width), int(height), QImage::Format_RGB32);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + pixels + y * bytesPerLine + 4 * x;
            const std::uint32_t v = byteOrder == 0 ? (p[0] | p[1] << 8 | p[2] << 16)
                                                   : (std::uint32_t(p[1]) << 16 | p[2] << 8 | p[3]);
            img.setPixel(int(x), int(y), 0xff000000u | v);
        }
    return img;
}

} // namespace uitest
