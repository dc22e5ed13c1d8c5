#include "config/asset_pack.hpp"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace quillmap::config {
namespace {

constexpr int kWindowBits = 22;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// True when the attribute list of a start tag names `name` as an attribute.
bool has_attribute(std::string_view attributes, std::string_view name) {
  std::string text = lower(attributes);
  std::size_t at = 0;
  while ((at = text.find(name, at)) != std::string::npos) {
    bool starts = at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1]));
    std::size_t after = at + name.size();
    bool ends = after == text.size() || text[after] == '=' || text[after] == '/' ||
                std::isspace(static_cast<unsigned char>(text[after]));
    if (starts && ends) return true;
    at = after;
  }
  return false;
}

}  // namespace

std::string brotli_compress(std::string_view bytes, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, kWindowBits, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string sha256_source(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + base64 + "'";
}

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> scripts;
  const std::string text = lower(html);
  std::size_t at = 0;
  while ((at = text.find("<script", at)) != std::string::npos) {
    std::size_t name_end = at + 7;
    if (name_end < text.size() && !std::isspace(static_cast<unsigned char>(text[name_end])) &&
        text[name_end] != '>' && text[name_end] != '/') {
      at = name_end;
      continue;
    }
    std::size_t tag_end = text.find('>', name_end);
    if (tag_end == std::string::npos) break;
    std::size_t close = text.find("</script", tag_end + 1);
    if (close == std::string::npos) break;
    if (!has_attribute(html.substr(name_end, tag_end - name_end), "src")) {
      scripts.emplace_back(html.substr(tag_end + 1, close - tag_end - 1));
    }
    at = close + 8;
  }
  return scripts;
}

}  // namespace quillmap::config
