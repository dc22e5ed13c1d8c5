#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/app_harness.hpp"
#include "runtime/base64.hpp"
#include "shell/clipboard_image.hpp"
#include "shell/dispatcher.hpp"
#include "shell/opened_files.hpp"

namespace quillmap {
namespace {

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
