#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct _GFileMonitor GFileMonitor;

namespace quillmap::host {

namespace fs_open {
class Fd;
}

// Folder and file watches of the pages. Each watch monitors its paths (not
// recursively), gathers the changes for its delay, merges repeats and then
// delivers them one by one, in order, as
// {"type": kind, "paths": [...], "attrs": {}} where kind is
// {"create": {"kind": "file"|"folder"|"other"}},
// {"modify": {"kind": "data"|"metadata", "mode": "any"}},
// {"modify": {"kind": "rename", "mode": "both"|"from"|"to"}} or
// {"remove": {"kind": "any"}}. Main thread only.
class FolderWatches {
 public:
  using Deliver = std::function<void(const std::string& owner, std::uint32_t id, const nlohmann::json& event)>;

  explicit FolderWatches(Deliver deliver);
  ~FolderWatches();

  // Starts watching `paths` (canonical, allowed) for the page of window
  // `owner`; returns the watch's id. Each path is opened without following
  // links and the watch stays on what was opened, whatever later takes its
  // name. Throws std::runtime_error when a path cannot be watched.
  std::uint32_t watch(const std::string& owner, const std::vector<std::string>& paths, unsigned delay_ms);

  // Ends watch `id`; false when there is none.
  bool unwatch(std::uint32_t id);

  // Ends every watch of the page of window `owner` (it went away or
  // loaded anew).
  void drop_owner(const std::string& owner);

  std::size_t size() const { return watches_.size(); }

  // Called by the monitors.
  void record(std::uint32_t id, nlohmann::json event);

 private:
  struct Watch;
  void flush(std::uint32_t id);
  std::shared_ptr<fs_open::Fd> share_folder(fs_open::Fd folder);

  Deliver deliver_;
  std::map<std::uint32_t, std::unique_ptr<Watch>> watches_;
  // One descriptor for each monitored folder, however many watches share
  // it: the monitors know a folder by its descriptor's name, and two names
  // for one folder would end each other's monitoring.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::weak_ptr<fs_open::Fd>> folders_;
  std::uint32_t next_id_ = 1;
};

}  // namespace quillmap::host
