#include "shell/shell_commands.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "host/window.hpp"
#include "shell/app_menus.hpp"
#include "shell/clipboard_image.hpp"
#include "shell/command_error.hpp"
#include "shell/opened_files.hpp"
#include "shell/strict_base64.hpp"

namespace quillmap::shell {

nlohmann::json get_opened_files(host::App& app) {
  auto& opened = app.state<OpenedFiles>();
  std::vector<std::string> taken;
  {
    std::lock_guard lock(opened.mutex);
    taken.swap(opened.paths);
  }
  return taken;
}

nlohmann::json popup_submenu(host::App& app, const std::string& menu_id, double x, double y) {
  AppMenus* menus = app.try_state<AppMenus>();
  host::Window* main = app.window("main");
  if (!menus || !main) return nullptr;
  GMenu* model = menu_id == "file"     ? menus->file
                 : menu_id == "view"   ? menus->view
                 : menu_id == "window" ? menus->window
                 : menu_id == "help"   ? menus->help
                                       : nullptr;
  GtkWidget* toplevel = GTK_WIDGET(main->gtk_window());
  GdkWindow* surface = gtk_widget_get_window(toplevel);
  if (!model || !surface) return nullptr;

  GtkWidget* menu = gtk_menu_new_from_model(G_MENU_MODEL(model));
  // Attached to the window, the items find the application's actions.
  gtk_menu_attach_to_widget(GTK_MENU(menu), toplevel, nullptr);
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                     // The chosen item is activated after this signal; the
                     // menu goes once that is done.
                     g_idle_add(+[](gpointer widget) -> gboolean {
                       gtk_widget_destroy(GTK_WIDGET(widget));
                       return G_SOURCE_REMOVE;
                     }, shell);
                   }),
                   nullptr);
  // Any number may come from the page; keep it a pixel position GTK can take.
  auto to_pixel = [](double v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1e6, 1e6)) : 0; };
  GdkRectangle at{to_pixel(x), to_pixel(y), 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(menu), surface, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  return nullptr;
}

nlohmann::json copy_image_to_clipboard(host::App&, const std::string& png_base64) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = decode_base64_strict(png_base64);
  } catch (const std::invalid_argument& error) {
    throw CommandError(error.what());
  }
  Pixbuf image = decode_image_rgba(bytes);
  put_image_on_clipboard(image.get());
  return nullptr;
}

nlohmann::json update_recent(host::App& app, const std::vector<std::string>& folders,
                             const std::vector<std::string>& files) {
  RecentMenu* recent = app.try_state<RecentMenu>();
  if (!recent) return nullptr;
  std::lock_guard lock(recent->mutex);
  fill_recent_menu(recent->menu, next_recent_generation(), folders, files);
  return nullptr;
}

}  // namespace quillmap::shell
