#include "host/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/app.hpp"
#include "host/command_channel.hpp"
#include "host/web_context.hpp"

namespace quillmap::host {

Window::Window(App& app, const WindowConfig& config) : app_(app), label_(config.label) {
  GtkWidget* widget = gtk_application_window_new(app.gtk_application());
  window_ = GTK_WINDOW(widget);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(widget), FALSE);
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_decorated(window_, config.decorations);

  GdkGeometry geometry{};
  int hints = 0;
  if (config.min_width || config.min_height) {
    geometry.min_width = config.min_width.value_or(0);
    geometry.min_height = config.min_height.value_or(0);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    geometry.max_width = config.max_width.value_or(G_MAXINT16);
    geometry.max_height = config.max_height.value_or(G_MAXINT16);
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window_, nullptr, &geometry, GdkWindowHints(hints));
  if (config.x && config.y) {
    gtk_window_move(window_, *config.x, *config.y);
  } else if (config.center) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }

  const auto& icon = app.context().default_icon_rgba;
  if (icon.size() == 32 * 32 * 4) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32,
                                                 32 * 4, nullptr, nullptr);
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
  }

  view_ = create_web_view(app, app.web_context(), app.automation());
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view_));

  std::string url = config.url;
  if (url.find("://") == std::string::npos) {
    url = app.context().page.origin() + "/" + (url.starts_with("/") ? url.substr(1) : url);
  }
  webkit_web_view_load_uri(view_, url.c_str());

  if (config.maximized) gtk_window_maximize(window_);
  if (config.fullscreen) gtk_window_fullscreen(window_);
}

Window::~Window() = default;

void Window::emit(std::string_view name, const std::string& payload_json) {
  const PageNames& names = app_.context().page;
  const std::string script = event_script(names, name, payload_json);
  const std::string& world = names.world;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, world.c_str(), nullptr, nullptr,
                                      nullptr, nullptr);
}

void Window::show() { gtk_widget_show_all(GTK_WIDGET(window_)); }

void Window::close() { gtk_window_close(window_); }

void Window::destroy() { gtk_widget_destroy(GTK_WIDGET(window_)); }

}  // namespace quillmap::host
