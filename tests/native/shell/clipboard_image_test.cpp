#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "host/app_harness.hpp"
#include "runtime/base64.hpp"
#include "shell/clipboard_image.hpp"
#include "shell/dispatcher.hpp"
#include "shell/opened_files.hpp"

namespace quillmap {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 3 x 2 PNG without alpha.
std::string small_png_base64() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  gchar* data = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &data, &size, "png", nullptr, nullptr);
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(data), size);
  std::string out = text;
  g_free(text);
  g_free(data);
  g_object_unref(pixbuf);
  return out;
}

TEST(ClipboardImageTest, DecodesToRgba) {
  auto bytes = runtime::decode_base64_strict(small_png_base64());
  shell::Pixbuf image = shell::decode_image_rgba(bytes);
  EXPECT_EQ(gdk_pixbuf_get_width(image.get()), 3);
  EXPECT_EQ(gdk_pixbuf_get_height(image.get()), 2);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(image.get()));
  EXPECT_EQ(gdk_pixbuf_get_pixels(image.get())[0], 0x33);
}

std::string big_endian(std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string chunk(const std::string& type, const std::string& data) {
  std::uint32_t crc = 0xffffffff;
  for (unsigned char byte : type + data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return big_endian(static_cast<std::uint32_t>(data.size())) + type + data + big_endian(~crc);
}

// A PNG of a few hundred bytes that declares `width` x `height` RGBA pixels.
Bytes declared_png(std::uint32_t width, std::uint32_t height) {
  // A zlib stream with one stored block of 16 zero bytes.
  const std::string zeros(16, '\0');
  const std::string idat = std::string("\x78\x01\x01\x10\x00\xef\xff", 7) + zeros + big_endian((16u << 16) | 1u);
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) +
                          chunk("IHDR", big_endian(width) + big_endian(height) + std::string("\x08\x06\x00\x00\x00", 5)) +
                          chunk("IDAT", idat) + chunk("IEND", "");
  return Bytes(png.begin(), png.end());
}

std::string decode_failure(const Bytes& bytes) {
  try {
    shell::decode_image_rgba(bytes);
    return "decoded";
  } catch (const std::exception& error) {
    return error.what();
  }
}

TEST(ClipboardImageTest, RefusesImagesLargerThanTheLargestCanvasFromTheirHeader) {
  const std::tuple<std::uint32_t, std::uint32_t, std::string> cases[] = {
      {60000, 60000, "The image is too large: 60000 x 60000 pixels, more than 268435456"},
      {16385, 16384, "The image is too large: 16385 x 16384 pixels, more than 268435456"},
      {1000000, 269, "The image is too large: 1000000 x 269 pixels, more than 268435456"},
  };
  for (const auto& [width, height, text] : cases) EXPECT_EQ(decode_failure(declared_png(width, height)), text);

  // The widest canvas still copies.
  GdkPixbuf* wide = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16384, 2);
  gdk_pixbuf_fill(wide, 0x336699ff);
  gchar* data = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(wide, &data, &size, "png", nullptr, nullptr));
  g_object_unref(wide);
  shell::Pixbuf image = shell::decode_image_rgba(Bytes(data, data + size));
  g_free(data);
  EXPECT_EQ(gdk_pixbuf_get_width(image.get()), 16384);
  EXPECT_EQ(gdk_pixbuf_get_n_channels(image.get()), 4);
}

TEST(ClipboardImageTest, BadInputFailsBeforeTheClipboard) {
  char arg0[] = "quillmap";
  char* argv[] = {arg0, nullptr};
  host::Builder builder(1, argv);
  builder.manage(std::make_shared<shell::OpenedFiles>());
  builder.invoke_handler(shell::app_invoke_handler);
  auto app = builder.build(host::Context{});

  auto prefixed = testing::call(*app, "copy_image_to_clipboard",
                                nlohmann::json{{"pngBase64", "data:image/png;base64," + small_png_base64()}});
  EXPECT_FALSE(prefixed.ok);
  EXPECT_EQ(prefixed.body, "Invalid symbol 58, offset 4.");

  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>("just some text\n"), 15);
  auto not_image = testing::call(*app, "copy_image_to_clipboard", nlohmann::json{{"pngBase64", text}});
  g_free(text);
  EXPECT_FALSE(not_image.ok);
  EXPECT_FALSE(not_image.body.empty());
  EXPECT_EQ(not_image.body.find("Invalid"), std::string::npos) << not_image.body;

  const Bytes bomb = declared_png(60000, 60000);
  gchar* bomb_text = g_base64_encode(bomb.data(), bomb.size());
  auto too_large = testing::call(*app, "copy_image_to_clipboard", nlohmann::json{{"pngBase64", bomb_text}});
  g_free(bomb_text);
  EXPECT_EQ(too_large.body, "The image is too large: 60000 x 60000 pixels, more than 268435456");
}

}  // namespace
}  // namespace quillmap
