/*
 * Turns a gray image by quarter turns, filling the output row by row and computing for each place
 * which source pixel lands there.
 */
#include "visual_code/gray_image.h"

namespace zelvio {

GrayImage rotateClockwise(const GrayImage& image, int quarterTurns) {
    // Brings any count into 0 to 3, negative ones included: -1 becomes 3.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (turns == 0) return image;
    const int w = image.width;
    const int h = image.height;
    GrayImage out;
    out.width = turns == 2 ? w : h;
    out.height = turns == 2 ? h : w;
    out.pixels.resize(image.pixels.size());
    std::uint8_t* target = out.pixels.data();
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // After one turn the top-left pixel is the old bottom-left, at(0, h - 1); after three
            // it is the old top-right, at(w - 1, 0).
            switch (turns) {
                case 1:
                    *target++ = image.at(y, h - 1 - x);
                    break;
                case 2:
                    *target++ = image.at(w - 1 - x, h - 1 - y);
                    break;
                default:
                    *target++ = image.at(w - 1 - y, x);
                    break;
            }
        }
    }
    return out;
}

}  // namespace zelvio
