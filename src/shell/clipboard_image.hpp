#pragma once

#include <cstdint>
#include <memory>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

namespace quillmap::shell {

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const;
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// The most pixels an image to copy may have: the largest canvas the web
// view draws, 16384 x 16384.
inline constexpr std::uint64_t kMaxImagePixels = 16384ull * 16384ull;

// Decodes encoded image bytes (the format is recognised from the bytes)
// into 8-bit RGBA. Throws CommandError with the image decoder's text, or
// "The image is too large: {w} x {h} pixels, more than {max}" for an image
// that declares more than kMaxImagePixels, before its pixels are decoded.
Pixbuf decode_image_rgba(const std::vector<std::uint8_t>& bytes);

// Puts the image on the system clipboard, offered as PNG and the other
// image formats the system can write, and hands it to the clipboard
// manager so that it stays after the program ends. Main thread only.
// Throws CommandError when there is no clipboard.
void put_image_on_clipboard(GdkPixbuf* image);

}  // namespace quillmap::shell
