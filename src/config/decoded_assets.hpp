#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "config/asset_table.hpp"

namespace quillmap::config {

// The files of an asset table, each decompressed on its first request and
// kept from then on. Safe from any thread: a file being decompressed makes
// only the requests for that same file wait.
class DecodedAssets {
 public:
  explicit DecodedAssets(const AssetTable& table);

  const AssetTable& table() const { return table_; }

  // The bytes of the file `path`; null when the table has no such file or
  // its stored stream does not decompress. Valid as long as this object.
  const std::string* get(std::string_view path) const;

 private:
  struct Slot {
    std::once_flag once;
    std::optional<std::string> bytes;
  };
  const AssetTable& table_;
  std::unique_ptr<Slot[]> slots_;
};

}  // namespace quillmap::config
