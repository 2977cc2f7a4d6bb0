// SPDX-License-Identifier: GPL-3.0-or-later
// Reads what a window shows on the X server, as the operator sees it: the
// brightest pixel of a rectangle (its luminance, 0..255) and a hash of all its
// pixels, to see that it changed; with --ppm the rectangle as a picture.
// Usage: xpixels WINDOW_ID X Y WIDTH HEIGHT [--ppm FILE]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

int main(int argc, char** argv)
{
    if (argc != 6 && !(argc == 8 && std::strcmp(argv[6], "--ppm") == 0)) {
        std::fprintf(stderr, "usage: xpixels WINDOW_ID X Y WIDTH HEIGHT [--ppm FILE]\n");
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const auto x = static_cast<int16_t>(std::atoi(argv[2]));
    const auto y = static_cast<int16_t>(std::atoi(argv[3]));
    const auto w = static_cast<uint16_t>(std::atoi(argv[4]));
    const auto h = static_cast<uint16_t>(std::atoi(argv[5]));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "xpixels: cannot open the display\n");
        return 2;
    }
    xcb_generic_error_t* error = nullptr;
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, w, h, ~0u), &error);
    const int length = image ? xcb_get_image_data_length(image) : 0;
    // Xvfb's 24-bit screens hold a pixel in four bytes: blue, green, red, pad.
    if (!image || image->depth != 24 || length < int(w) * h * 4) {
        std::fprintf(stderr, "xpixels: cannot read %ux%u at %d,%d of window 0x%x\n", w, h, x, y,
                     window);
        return 2;
    }
    const uint8_t* px = xcb_get_image_data(image);
    FILE* ppm = argc == 8 ? std::fopen(argv[7], "wb") : nullptr;
    if (ppm)
        std::fprintf(ppm, "P6\n%u %u\n255\n", w, h);
    int brightest = 0;
    uint32_t hash = 2166136261u; // FNV-1a
    for (int i = 0; i < int(w) * h; ++i) {
        const uint8_t b = px[4 * i], g = px[4 * i + 1], r = px[4 * i + 2];
        brightest = std::max(brightest, (299 * r + 587 * g + 114 * b) / 1000);
        for (const uint8_t byte : {r, g, b})
            hash = (hash ^ byte) * 16777619u;
        if (ppm) {
            const uint8_t rgb[3] = {r, g, b};
            std::fwrite(rgb, 1, 3, ppm);
        }
    }
    if (ppm)
        std::fclose(ppm);
    std::printf("brightest %d hash %08x\n", brightest, hash);
    std::free(image);
    xcb_disconnect(c);
    return 0;
}
