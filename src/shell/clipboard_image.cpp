#include "shell/clipboard_image.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <string>

#include "host/command_error.hpp"

namespace quillmap::shell {

using host::CommandError;

void PixbufUnref::operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }

Pixbuf decode_image_rgba(const std::vector<std::uint8_t>& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  // Closed in any case; its own error counts only after a good write.
  ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
  GdkPixbuf* loaded = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!loaded) {
    std::string message = error ? error->message : "The image could not be decoded";
    if (error) g_error_free(error);
    g_object_unref(loader);
    throw CommandError(message);
  }
  // 8 bits a channel with alpha; adds an opaque alpha channel when missing.
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loader);
  if (!rgba) throw CommandError("The image could not be converted to RGBA");
  return Pixbuf(rgba);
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
