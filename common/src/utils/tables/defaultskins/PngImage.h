#pragma once
// A small RGBA canvas that can be drawn with rectangles and written as a PNG
// data URL; a plain value owned by its user.

#include <cstdint>
#include <string>
#include <vector>

namespace tables {

struct Rgba {
    std::uint8_t r, g, b, a;
};

class PngImage {
public:
    PngImage(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // Clipped to the canvas.
    void fill(int x, int y, int w, int h, Rgba colour);
    Rgba pixel(int x, int y) const;

    // The PNG file (8-bit RGBA, not interlaced).
    std::string png() const;
    // "data:image/png;base64," followed by the Base64 text of the PNG file.
    std::string dataUrl() const;

private:
    int width_;
    int height_;
    std::vector<Rgba> pixels_;
};

}  // namespace tables
