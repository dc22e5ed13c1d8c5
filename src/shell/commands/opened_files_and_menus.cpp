#include "shell/commands/opened_files_and_menus.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "config/page_names.hpp"
#include "host/window.hpp"
#include "shell/app_menus.hpp"
#include "shell/opened_files.hpp"

namespace quillmap::shell {

nlohmann::json get_opened_files(host::App& app, const host::CommandArgs&) {
  auto& opened = app.state<OpenedFiles>();
  std::vector<std::string> taken;
  {
    std::lock_guard lock(opened.mutex);
    taken.swap(opened.paths);
  }
  return taken;
}

nlohmann::json popup_submenu(host::App& app, const host::CommandArgs& args) {
  const std::string menu_id = args.text("menuId");
  const double x = args.number("x");
  const double y = args.number("y");
  AppMenus* menus = app.try_state<AppMenus>();
  host::Window* main = app.window(config::kMainWindow);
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

}  // namespace quillmap::shell
