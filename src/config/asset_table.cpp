#include "config/asset_table.hpp"

#include <brotli/decode.h>

namespace quillmap::config {
namespace {

template <class Entry>
const Entry* lookup(std::string_view key, std::uint64_t hash_key, std::span<const Displacement> displacements,
                    std::span<const Entry> entries) {
  if (entries.empty() || displacements.empty()) return nullptr;
  std::uint32_t slot =
      perfect_hash_slot(key, hash_key, displacements, static_cast<std::uint32_t>(entries.size()));
  const Entry& entry = entries[slot];
  return entry.path == key ? &entry : nullptr;
}

}  // namespace

const AssetEntry* AssetTable::find(std::string_view path) const {
  return lookup(path, asset_key, asset_displacements, assets);
}

std::optional<std::string> AssetTable::get(std::string_view path) const {
  const AssetEntry* entry = find(path);
  if (!entry) return std::nullopt;
  return brotli_decompress(entry->stored);
}

std::vector<HashSource> AssetTable::csp_hashes(std::string_view page) const {
  std::vector<HashSource> out(global_hashes.begin(), global_hashes.end());
  if (const PageHashes* own = lookup(page, page_key, page_displacements, pages)) {
    out.insert(out.end(), own->hashes.begin(), own->hashes.end());
  }
  return out;
}

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> stored) {
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!decoder) return std::nullopt;
  std::string out;
  const std::uint8_t* next_in = stored.data();
  std::size_t available_in = stored.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    const std::uint8_t* chunk = nullptr;
    std::size_t chunk_size = 0;
    std::size_t available_out = 0;
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, nullptr, nullptr);
    while ((chunk = BrotliDecoderTakeOutput(decoder, &chunk_size)) && chunk_size) {
      out.append(reinterpret_cast<const char*>(chunk), chunk_size);
    }
  }
  const bool complete = result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0;
  BrotliDecoderDestroyInstance(decoder);
  if (!complete) return std::nullopt;
  return out;
}

}  // namespace quillmap::config
