#include "host/plugins/single_instance.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "host/app.hpp"

namespace quillmap::host {
namespace {

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr int kHandoverTimeoutMs = 10000;

std::string interface_xml(const std::string& interface) {
  return "<node><interface name='" + interface +
         "'><method name='Handover'><arg type='aay' name='args' direction='in'/>"
         "<arg type='ay' name='cwd' direction='in'/></method></interface></node>";
}

GVariant* bytes_variant(const std::string& text) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1);
}

// The text of a byte string; a terminating NUL, which many callers send
// with it, is not part of it.
std::string bytes_text(GVariant* value) {
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(value, &size, 1);
  std::string text(static_cast<const char*>(data), size);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::string current_dir() {
  // Empty when the folder is gone: relative arguments then cannot be
  // resolved by the running instance.
  char* dir = getcwd(nullptr, 0);
  std::string out = dir ? dir : "";
  std::free(dir);
  return out;
}

}  // namespace

// One call of Handover while the caller's user is looked up.
struct SingleInstancePlugin::Handover {
  SingleInstancePlugin* plugin;
  GDBusMethodInvocation* invocation;
};

SingleInstancePlugin::SingleInstancePlugin(Callback on_second_instance)
    : on_second_instance_(std::move(on_second_instance)) {}

SingleInstancePlugin::~SingleInstancePlugin() {
  if (bus_ && registration_) g_dbus_connection_unregister_object(bus_, registration_);
  if (bus_) g_object_unref(bus_);
}

std::string SingleInstancePlugin::object_path(const std::string& identifier) {
  std::string path = "/" + identifier + "/SingleInstance";
  // Object paths allow neither "." nor "-".
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

std::string SingleInstancePlugin::interface_name(const std::string& identifier) {
  return identifier + ".SingleInstance";
}

void SingleInstancePlugin::initialize(App& app) {
  app_ = &app;
  const std::string& identifier = app.context().identifier;
  if (!g_dbus_is_name(identifier.c_str()) || g_dbus_is_unique_name(identifier.c_str())) return;
  // Without a session bus every launch runs on its own.
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus_) return;

  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml(interface_name(identifier)).c_str(), nullptr);
  static const GDBusInterfaceVTable vtable = {
      +[](GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant*,
          GDBusMethodInvocation* invocation, gpointer data) {
        if (!sender) {
          g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                     "Hand-over needs a caller on the bus");
          return;
        }
        // Only a process of this user may hand over its files.
        g_dbus_connection_call(
            bus, kBusName, kBusPath, kBusName, "GetConnectionUnixUser", g_variant_new("(s)", sender),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
              auto* handover = static_cast<Handover*>(data);
              GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
              guint32 uid = 0;
              if (reply) g_variant_get(reply, "(u)", &uid);
              if (!reply || uid != getuid()) {
                g_dbus_method_invocation_return_dbus_error(handover->invocation,
                                                           "org.freedesktop.DBus.Error.AccessDenied",
                                                           "Hand-over refused: the caller is another user");
              } else {
                GVariant* parameters = g_dbus_method_invocation_get_parameters(handover->invocation);
                GVariant* list = g_variant_get_child_value(parameters, 0);
                GVariant* cwd = g_variant_get_child_value(parameters, 1);
                std::vector<std::string> args;
                for (gsize i = 0; i < g_variant_n_children(list); ++i) {
                  GVariant* arg = g_variant_get_child_value(list, i);
                  args.push_back(bytes_text(arg));
                  g_variant_unref(arg);
                }
                std::string dir = bytes_text(cwd);
                g_variant_unref(list);
                g_variant_unref(cwd);
                g_dbus_method_invocation_return_value(handover->invocation, nullptr);
                SingleInstancePlugin* plugin = handover->plugin;
                if (plugin->on_second_instance_) plugin->on_second_instance_(*plugin->app_, args, dir);
              }
              if (reply) g_variant_unref(reply);
              delete handover;
            },
            new Handover{static_cast<SingleInstancePlugin*>(data), invocation});
      },
      nullptr, nullptr, {}};
  registration_ = g_dbus_connection_register_object(bus_, object_path(identifier).c_str(), node->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
  g_dbus_node_info_unref(node);

  GVariant* owned = g_dbus_connection_call_sync(bus_, kBusName, kBusPath, kBusName, "RequestName",
                                                g_variant_new("(su)", identifier.c_str(), kDoNotQueue),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  guint32 answer = 0;
  if (owned) {
    g_variant_get(owned, "(u)", &answer);
    g_variant_unref(owned);
  }
  if (answer == kPrimaryOwner) return;

  // Another instance runs: this launch only hands over.
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  registration_ = 0;
  if (owned && hand_over(bus_, identifier, app.args())) std::exit(0);
  // The running instance could not be reached: run on our own.
}

bool SingleInstancePlugin::hand_over(GDBusConnection* bus, const std::string& identifier,
                                     const std::vector<std::string>& args) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("aay"));
  for (const std::string& arg : args) g_variant_builder_add_value(&list, bytes_variant(arg));
  GVariant* reply = g_dbus_connection_call_sync(
      bus, identifier.c_str(), object_path(identifier).c_str(), interface_name(identifier).c_str(), "Handover",
      g_variant_new("(@aay@ay)", g_variant_builder_end(&list), bytes_variant(current_dir())), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kHandoverTimeoutMs, nullptr, nullptr);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace quillmap::host
