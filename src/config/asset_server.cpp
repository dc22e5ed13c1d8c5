#include "config/asset_server.hpp"

#include <optional>
#include <string>

#include "config/embedded_assets.hpp"

namespace quillmap::config {
namespace {

const EmbeddedAsset* find_asset(std::string_view key) {
  for (const EmbeddedAsset& asset : embedded_assets()) {
    if (asset.path == key) return &asset;
  }
  return nullptr;
}

std::string content_type_for(std::string_view path) {
  auto dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
  if (ext == "html") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "json") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "wasm") return "application/wasm";
  if (ext == "woff2") return "font/woff2";
  if (ext == "ttf") return "font/ttf";
  return "application/octet-stream";
}

}  // namespace

host::AssetResponse serve_asset(std::string_view uri) {
  std::string_view path;
  if (uri.starts_with(host::kAssetOrigin)) path = uri.substr(host::kAssetOrigin.size());
  if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string key = path.empty() ? "/index.html" : std::string(path);
  if (!key.starts_with('/')) key.insert(key.begin(), '/');

  const EmbeddedAsset* asset = find_asset(key);
  if (!asset) asset = find_asset(key + ".html");
  if (!asset) asset = find_asset(key + "/index.html");
  if (!asset) asset = find_asset("/index.html");

  host::AssetResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(host::kAssetOrigin));
  if (!asset) {
    response.status = 404;
    response.content_type = "text/plain";
    response.body = "asset not found: " + key;
    return response;
  }
  response.content_type = content_type_for(asset->path);
  response.body.assign(reinterpret_cast<const char*>(asset->data), asset->size);
  return response;
}

}  // namespace quillmap::config
