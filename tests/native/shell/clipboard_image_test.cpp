#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/app_harness.hpp"
#include "shell/clipboard_image.hpp"
#include "shell/dispatcher.hpp"
#include "shell/opened_files.hpp"
#include "shell/strict_base64.hpp"

namespace quillmap {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct DecodeCase {
  std::string text;
  Bytes bytes;        // expected when `error` is empty
  std::string error;  // the failure's text
};

TEST(StrictBase64Test, DecodesOnlyCanonicalStandardBase64) {
  const DecodeCase cases[] = {
      {"", {}, ""},
      {"TWFu", {'M', 'a', 'n'}, ""},
      {"TWE=", {'M', 'a'}, ""},
      {"TQ==", {'M'}, ""},
      {"+/+/", {0xfb, 0xff, 0xbf}, ""},
      {"data:image/png;base64,iVBO", {}, "Invalid symbol 58, offset 4."},
      {"TW Fu", {}, "Invalid symbol 32, offset 2."},
      {"TWFu\n", {}, "Invalid symbol 10, offset 4."},
      {"TW-_", {}, "Invalid symbol 45, offset 2."},
      {"TWF", {}, "Invalid input length."},
      {"TWFuTQ", {}, "Invalid input length."},
      {"T===", {}, "Invalid symbol 61, offset 1."},
      {"TW=u", {}, "Invalid symbol 117, offset 3."},
      {"TQ==TWFu", {}, "Invalid symbol 61, offset 2."},
      {"TR==", {}, "Invalid last symbol 82, offset 1."},
      {"TWF=", {}, "Invalid last symbol 70, offset 2."},
  };
  for (const auto& c : cases) {
    if (c.error.empty()) {
      EXPECT_EQ(shell::decode_base64_strict(c.text), c.bytes) << c.text;
    } else {
      try {
        shell::decode_base64_strict(c.text);
        ADD_FAILURE() << c.text << " was accepted";
      } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()), c.error) << c.text;
      }
    }
  }
}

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
  auto bytes = shell::decode_base64_strict(small_png_base64());
  shell::Pixbuf image = shell::decode_image_rgba(bytes);
  EXPECT_EQ(gdk_pixbuf_get_width(image.get()), 3);
  EXPECT_EQ(gdk_pixbuf_get_height(image.get()), 2);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(image.get()));
  EXPECT_EQ(gdk_pixbuf_get_pixels(image.get())[0], 0x33);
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
}

}  // namespace
}  // namespace quillmap
