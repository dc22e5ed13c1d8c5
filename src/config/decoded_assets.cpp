#include "config/decoded_assets.hpp"

namespace quillmap::config {

DecodedAssets::DecodedAssets(const AssetTable& table)
    : table_(table), slots_(std::make_unique<Slot[]>(table.assets.size())) {}

const std::string* DecodedAssets::get(std::string_view path) const {
  const AssetEntry* entry = table_.find(path);
  if (!entry) return nullptr;
  Slot& slot = slots_[static_cast<std::size_t>(entry - table_.assets.data())];
  std::call_once(slot.once, [&] { slot.bytes = brotli_decompress(entry->stored); });
  return slot.bytes ? &*slot.bytes : nullptr;
}

}  // namespace quillmap::config
