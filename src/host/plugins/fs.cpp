#include "host/plugins/fs.hpp"

#include <glib.h>

#include <stdexcept>

#include "host/app.hpp"
#include "host/plugins/fs_operations.hpp"
#include "host/plugins/plugin_support.hpp"
#include "host/window.hpp"
#include "runtime/base64.hpp"
#include "runtime/utf8.hpp"

namespace quillmap::host {
namespace {

using nlohmann::json;

// Reads {"options": {...}} flags: absent or null options and flags are false.
bool option(const CommandArgs& args, const char* name) {
  auto options = args.optional_value("options");
  if (!options || !options->is_object()) return false;
  auto it = options->find(name);
  return it != options->end() && it->is_boolean() && it->get<bool>();
}

fs_ops::WriteOptions write_options(const CommandArgs& args) {
  fs_ops::WriteOptions out;
  auto options = args.optional_value("options");
  if (!options || !options->is_object()) return out;
  out.append = option(args, "append");
  out.create_new = option(args, "createNew");
  if (auto it = options->find("create"); it != options->end() && it->is_boolean()) out.create = it->get<bool>();
  return out;
}

// Bytes sent as base64 text or as an array of byte values.
std::string bytes_argument(const CommandArgs& args, std::string_view command) {
  json data = args.optional_value("data").value_or(json());
  if (data.is_string()) {
    try {
      const auto bytes = runtime::decode_base64_strict(data.get_ref<const std::string&>());
      return std::string(bytes.begin(), bytes.end());
    } catch (const std::invalid_argument&) {
      throw std::runtime_error("invalid args `data` for command `" + std::string(command) + "`: not base64 text");
    }
  }
  if (data.is_array()) {
    std::string out;
    out.reserve(data.size());
    for (const json& byte : data) {
      if (!byte.is_number_integer() || byte.get<std::int64_t>() < 0 || byte.get<std::int64_t>() > 255) {
        throw std::runtime_error("invalid args `data` for command `" + std::string(command) + "`: not a byte array");
      }
      out += static_cast<char>(byte.get<std::int64_t>());
    }
    return out;
  }
  args.text("data");  // throws the missing-key or type error
  return {};
}

std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

}  // namespace

FsPlugin::FsPlugin(std::vector<std::string> allow, std::vector<std::string> deny)
    : allow_(std::move(allow)), deny_(std::move(deny)) {}

FsPlugin::~FsPlugin() = default;

void FsPlugin::initialize(App& app) {
  scope_ = std::make_shared<FsScope>(allow_, deny_, scope_folders(app.context().identifier));
  watches_ = std::make_unique<FolderWatches>([&app](const std::string& owner, std::uint32_t id, const json& event) {
    Window* window = app.window(owner);
    if (!window) return;
    window->emit("fs-watch-" + std::to_string(id), event.dump(-1, ' ', false, json::error_handler_t::replace));
  });
}

std::string FsPlugin::reachable(const std::string& path) const {
  if (!scope_) throw std::runtime_error("forbidden path: " + path);
  return checked_path(*scope_, path);
}

void FsPlugin::allow_picked(const std::vector<std::string>& paths) {
  if (scope_) allow_picked_paths(*scope_, paths);
}

void FsPlugin::on_run_event(App& app, const RunEvent& event) {
  if (event.kind == RunEventKind::WindowCreated) {
    if (Window* window = app.window(event.label)) {
      on_page_replaced(*window, [watches = watches_.get(), label = event.label] { watches->drop_owner(label); });
    }
  }
  if (event.kind == RunEventKind::WindowClosed) watches_->drop_owner(event.label);
}

bool FsPlugin::handle_command(App&, std::string_view command, Invoke& call) {
  const std::string name(command);
  // Arguments are read and the work done off the main thread.
  auto blocking = [&](std::function<json(const FsScope&, const CommandArgs&)> work) {
    auto payload = std::make_shared<Payload>(std::move(call.payload));
    answer_blocking(call.responder, [name, payload, scope = scope_, work = std::move(work)] {
      return work(*scope, CommandArgs(name, *payload));
    });
  };
  using Args = const CommandArgs&;
  using Scope = const FsScope&;

  if (command == "read_file") {
    blocking([](Scope scope, Args a) { return json(base64(fs_ops::read_bytes(checked_path(scope, a.text("path"))))); });
  } else if (command == "read_text_file") {
    blocking([](Scope scope, Args a) {
      return json(runtime::decode_utf8_text(fs_ops::read_bytes(checked_path(scope, a.text("path")))));
    });
  } else if (command == "write_file" || command == "write_text_file") {
    const bool text = command == "write_text_file";
    blocking([text, name](Scope scope, Args a) {
      std::string path = a.text("path");
      std::string bytes = text ? a.text("data") : bytes_argument(a, name);
      fs_ops::write_bytes(checked_path(scope, path), bytes, write_options(a));
      return json();
    });
  } else if (command == "read_dir") {
    blocking([](Scope scope, Args a) { return fs_ops::read_dir(checked_path(scope, a.text("path"))); });
  } else if (command == "mkdir") {
    blocking([](Scope scope, Args a) {
      fs_ops::make_dir(checked_path(scope, a.text("path")), option(a, "recursive"));
      return json();
    });
  } else if (command == "remove") {
    blocking([](Scope scope, Args a) {
      fs_ops::remove(checked_entry(scope, a.text("path")), option(a, "recursive"));
      return json();
    });
  } else if (command == "rename") {
    blocking([](Scope scope, Args a) {
      std::string from = a.text("oldPath");
      std::string to = a.text("newPath");
      fs_ops::rename_no_replace(checked_entry(scope, from), checked_entry(scope, to));
      return json();
    });
  } else if (command == "exists") {
    blocking([](Scope scope, Args a) { return json(fs_ops::exists(checked_path(scope, a.text("path")))); });
  } else if (command == "stat") {
    blocking([](Scope scope, Args a) { return fs_ops::stat(checked_path(scope, a.text("path"))); });
  } else if (command == "watch") {
    answer_now(call, name, [&](const CommandArgs& args) {
      std::vector<std::string> paths;
      for (const std::string& path : args.text_list("paths")) paths.push_back(checked_path(*scope_, path));
      if (option(args, "recursive")) throw std::runtime_error("recursive watching is not supported on this platform");
      unsigned delay = 2000;
      if (auto options = args.optional_value("options"); options && options->is_object()) {
        auto it = options->find("delayMs");
        if (it != options->end() && it->is_number_unsigned()) delay = std::min(it->get<unsigned>(), 60000u);
      }
      return json(watches_->watch(call.window_label, paths, delay));
    });
  } else if (command == "unwatch") {
    answer_now(call, name, [&](const CommandArgs& args) {
      double rid = args.number("rid");
      if (rid < 0 || rid > UINT32_MAX || !watches_->unwatch(static_cast<std::uint32_t>(rid))) {
        throw std::runtime_error("no watch with id " + std::to_string(static_cast<long long>(rid)));
      }
      return json();
    });
  } else if (command == "open" || command == "write" || command == "read_text_file_lines" ||
             command == "read_text_file_lines_next") {
    reject_unsupported(call);
  } else {
    return false;
  }
  return true;
}

}  // namespace quillmap::host
