// Build-time tool: turns the web UI's build output into the embedded asset
// table. Every file is compressed with Brotli; the compressed bytes go into
// one blob that an assembler file pulls in with `.incbin`, and a small C++
// source holds the perfect-hash tables, the script hashes and the pages'
// inline-script hashes. Outputs are rewritten only when they change, so an
// unchanged UI recompiles nothing.
//
//   embed_assets [--quality N] [--cache DIR] <web-build-dir> <output-dir>
//
// writes <output-dir>/embedded_assets.{cpp,S,bin}.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sodium.h>

#include "config/asset_pack.hpp"
#include "config/perfect_hash.hpp"

namespace fs = std::filesystem;
using namespace quillmap::config;

namespace {

struct File {
  std::string key;  // "/index.html"
  fs::path source;
  std::string bytes;
  std::string stored;
  std::size_t offset = 0;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes `content` to `path` unless the file holds exactly that already.
// `writer` tells concurrent writers' temporary files apart.
void write_if_changed(const fs::path& path, const std::string& content, std::size_t writer = 0) {
  std::error_code ec;
  if (fs::exists(path, ec) && fs::file_size(path, ec) == content.size() && read_file(path) == content) return;
  fs::path temp = path;
  temp += ".tmp" + std::to_string(writer);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A short file is only written when it is closed; a failure then (a full
    // disk) must not put an empty file in place, least of all in the cache,
    // where later builds would take it for the compressed file.
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      throw std::runtime_error("cannot write " + temp.string());
    }
  }
  fs::rename(temp, path);
}

bool ends_with(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A C++ string literal for `text`, safe for any bytes.
std::string literal(std::string_view text) {
  std::string out = "std::string_view(\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
  return out + "\", " + std::to_string(text.size()) + ")";
}

std::string displacements_of(const char* name, const PerfectHashLayout& layout) {
  std::ostringstream out;
  out << "const Displacement " << name << "[] = {";
  for (std::size_t i = 0; i < layout.displacements.size(); ++i) {
    if (i % 8 == 0) out << "\n   ";
    out << " {" << layout.displacements[i].d1 << "u, " << layout.displacements[i].d2 << "u},";
  }
  if (layout.displacements.empty()) out << "{0u, 0u}";
  out << "\n};\n";
  return out.str();
}

std::string hex64(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llXULL", static_cast<unsigned long long>(value));
  return text;
}

std::string digest_hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Compresses every file on all cores. With a cache folder, a file whose
// bytes were compressed before at the same quality is taken from there, so
// a rebuild after a small UI change compresses only what changed; entries
// no file used this time are removed.
void compress_all(std::vector<File>& files, int quality, const fs::path& cache) {
  std::vector<fs::path> cached(files.size());
  if (!cache.empty()) {
    fs::create_directories(cache);
    for (std::size_t i = 0; i < files.size(); ++i) {
      cached[i] = cache / (digest_hex(files[i].bytes) + "-q" + std::to_string(quality) + ".br");
    }
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < files.size();) {
      std::error_code ec;
      if (!cached[i].empty() && fs::exists(cached[i], ec)) {
        files[i].stored = read_file(cached[i]);
        continue;
      }
      files[i].stored = brotli_compress(files[i].bytes, quality);
      if (cached[i].empty()) continue;
      try {
        write_if_changed(cached[i], files[i].stored, i);
      } catch (const std::exception&) {
        // The cache only saves time; the next build compresses the file again.
      }
    }
  };
  unsigned count = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < count; ++t) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  if (cache.empty()) return;
  std::set<fs::path> used(cached.begin(), cached.end());
  for (const auto& entry : fs::directory_iterator(cache)) {
    if (!used.count(entry.path())) fs::remove(entry.path());
  }
}

std::string assembler_source(const fs::path& blob) {
  std::string path = fs::absolute(blob).string();
  std::string quoted;
  for (char c : path) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return "/* Generated by embed_assets. Do not edit. */\n"
         "    .section .rodata.quillmap_assets,\"a\"\n"
         "    .balign 16\n"
         "    .globl quillmap_asset_blob\n"
         "    .hidden quillmap_asset_blob\n"
         "    .type quillmap_asset_blob, @object\n"
         "quillmap_asset_blob:\n"
         "    .incbin \"" + quoted + "\"\n"
         "    .byte 0\n"
         "    .size quillmap_asset_blob, . - quillmap_asset_blob\n"
         "    .section .note.GNU-stack,\"\",@progbits\n";
}

std::string table_source(const std::vector<File>& files, const PerfectHashLayout& assets,
                         const std::vector<std::size_t>& scripts,
                         const std::vector<std::pair<std::string, std::vector<std::string>>>& pages,
                         const PerfectHashLayout& page_layout) {
  std::ostringstream out;
  out << "// Generated by embed_assets. Do not edit.\n"
         "#include \"config/asset_table.hpp\"\n\n"
         "extern \"C\" const std::uint8_t quillmap_asset_blob[];\n\n"
         "namespace quillmap::config {\nnamespace {\n\n";
  out << displacements_of("kAssetDisplacements", assets);
  out << "const AssetEntry kAssets[] = {\n";
  for (std::uint32_t index : assets.order) {
    const File& f = files[index];
    out << "    {" << literal(f.key) << ", {quillmap_asset_blob + " << f.offset << ", " << f.stored.size()
        << "}},\n";
  }
  if (assets.order.empty()) out << "    {std::string_view(), {}},\n";
  out << "};\n\nconst HashSource kGlobalHashes[] = {\n";
  for (std::size_t index : scripts) out << "    {HashKind::Script, " << literal(sha256_source(files[index].bytes)) << "},\n";
  if (scripts.empty()) out << "    {HashKind::Script, std::string_view()},\n";
  out << "};\n\n";
  for (std::size_t p = 0; p < pages.size(); ++p) {
    out << "const HashSource kPage" << p << "[] = {\n";
    for (const std::string& script : pages[p].second) {
      out << "    {HashKind::Script, " << literal(sha256_source(script)) << "},\n";
    }
    out << "};\n";
  }
  out << "\n" << displacements_of("kPageDisplacements", page_layout);
  out << "const PageHashes kPages[] = {\n";
  for (std::uint32_t index : page_layout.order) {
    out << "    {" << literal(pages[index].first) << ", kPage" << index << "},\n";
  }
  if (page_layout.order.empty()) out << "    {std::string_view(), {}},\n";
  out << "};\n\n}  // namespace\n\n"
         "const AssetTable& embedded_asset_table() {\n"
         "  static const AssetTable table{\n"
      << "      " << hex64(assets.hash_key) << ",\n"
      << "      std::span(kAssetDisplacements, " << assets.displacements.size() << "),\n"
      << "      std::span(kAssets, " << assets.order.size() << "),\n"
      << "      std::span(kGlobalHashes, " << scripts.size() << "),\n"
      << "      " << hex64(page_layout.hash_key) << ",\n"
      << "      std::span(kPageDisplacements, " << page_layout.displacements.size() << "),\n"
      << "      std::span(kPages, " << page_layout.order.size() << "),\n"
      << "  };\n  return table;\n}\n\n}  // namespace quillmap::config\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  int quality = 11;
  fs::path cache;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--quality" && i + 1 < argc) {
      quality = std::stoi(argv[++i]);
    } else if (arg == "--cache" && i + 1 < argc) {
      cache = argv[++i];
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    std::cerr << "usage: embed_assets [--quality N] [--cache DIR] <web-build-dir> <output-dir>\n";
    return 2;
  }
  try {
    const fs::path root = positional[0];
    const fs::path out_dir = positional[1];
    std::vector<File> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      files.push_back(File{"/" + fs::relative(entry.path(), root).generic_string(), entry.path(), {}, {}, 0});
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
    for (File& f : files) f.bytes = read_file(f.source);
    compress_all(files, quality, cache);

    std::string blob;
    std::vector<std::string_view> keys;
    std::vector<std::size_t> scripts;
    std::vector<std::pair<std::string, std::vector<std::string>>> pages;
    for (std::size_t i = 0; i < files.size(); ++i) {
      File& f = files[i];
      f.offset = blob.size();
      blob += f.stored;
      keys.push_back(f.key);
      if (ends_with(f.key, ".js")) scripts.push_back(i);
      if (ends_with(f.key, ".html")) {
        auto inline_code = inline_scripts(f.bytes);
        if (!inline_code.empty()) pages.emplace_back(f.key, std::move(inline_code));
      }
    }
    std::vector<std::string_view> page_keys;
    for (const auto& page : pages) page_keys.push_back(page.first);
    PerfectHashLayout asset_layout = build_perfect_hash_retrying(keys);
    PerfectHashLayout page_layout = build_perfect_hash_retrying(page_keys);

    fs::create_directories(out_dir);
    const fs::path blob_path = out_dir / "embedded_assets.bin";
    write_if_changed(blob_path, blob);
    write_if_changed(out_dir / "embedded_assets.S", assembler_source(blob_path));
    write_if_changed(out_dir / "embedded_assets.cpp",
                     table_source(files, asset_layout, scripts, pages, page_layout));
  } catch (const std::exception& error) {
    std::cerr << "embed_assets: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
