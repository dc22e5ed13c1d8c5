#include "shell/clipboard_image.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <string>

#include "runtime/command_error.hpp"

namespace quillmap::shell {
namespace {

// Set when the declared size is refused; the loader then stops before it
// makes room for the pixels.
struct SizeCheck {
  bool too_large = false;
  int width = 0;
  int height = 0;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  if (width <= 0 || height <= 0 ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxImagePixels) {
    return;
  }
  check->too_large = true;
  check->width = width;
  check->height = height;
  // A size of nothing makes the image loaders give up at once.
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

}  // namespace

using runtime::CommandError;

void PixbufUnref::operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }

Pixbuf decode_image_rgba(const std::vector<std::uint8_t>& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  SizeCheck check;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &check);
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  // Closed in any case; its own error counts only after a good write.
  ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
  GdkPixbuf* loaded = ok && !check.too_large ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!loaded) {
    std::string message = check.too_large ? "The image is too large: " + std::to_string(check.width) + " x " +
                                                std::to_string(check.height) + " pixels, more than " +
                                                std::to_string(kMaxImagePixels)
                          : error ? error->message
                                  : "The image could not be decoded";
    if (error) g_error_free(error);
    g_object_unref(loader);
    throw CommandError(message);
  }
  if (error) g_error_free(error);
  // 8 bits a channel with alpha; adds an opaque alpha channel when missing.
  const bool rgba = gdk_pixbuf_get_has_alpha(loaded) && gdk_pixbuf_get_bits_per_sample(loaded) == 8 &&
                    gdk_pixbuf_get_n_channels(loaded) == 4;
  GdkPixbuf* out = rgba ? GDK_PIXBUF(g_object_ref(loaded)) : gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loader);
  if (!out) throw CommandError("The image could not be converted to RGBA");
  return Pixbuf(out);
}

void put_image_on_clipboard(GdkPixbuf* image) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) throw CommandError("No display: the clipboard is not available");
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_image(clipboard, image);
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  gtk_clipboard_store(clipboard);
}

}  // namespace quillmap::shell
