#include "config/security_policy.hpp"

#include <algorithm>

#include "config/page_names.hpp"

namespace quillmap::config {

const Directive* SecurityPolicy::find(std::string_view name) const {
  for (const Directive& d : directives_)
    if (d.name == name) return &d;
  return nullptr;
}

void SecurityPolicy::extend(std::string_view name, const std::vector<std::string>& nonces,
                            const std::vector<std::string>& hashes) {
  if (nonces.empty() && hashes.empty()) return;
  auto it = std::find_if(directives_.begin(), directives_.end(), [&](const Directive& d) { return d.name == name; });
  if (it == directives_.end()) {
    directives_.push_back({std::string(name), {}});
    it = directives_.end() - 1;
  }
  auto& sources = it->sources;
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.emplace_back("'self'");
  sources.insert(sources.end(), nonces.begin(), nonces.end());
  sources.insert(sources.end(), hashes.begin(), hashes.end());
}

std::string SecurityPolicy::serialize() const {
  std::string out;
  for (const Directive& d : directives_) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const std::string& source : d.sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

SecurityPolicy app_security_policy() {
  // The page talks to the native side through script messages, which no
  // policy governs, so no scheme of its own is named for calls.
  const std::string assets = std::string(kAssetScheme) + ":";
  const std::string cdn(kIconCdnOrigin);
  return SecurityPolicy({
      {"connect-src", {"'self'", assets, "http://localhost:*"}},
      {"default-src", {"'self'", assets}},
      {"font-src", {"'self'", "data:", assets, cdn}},
      {"img-src", {"'self'", "data:", "blob:", assets}},
      {"script-src", {"'self'", "'unsafe-inline'", "'unsafe-eval'", assets, "blob:"}},
      {"style-src", {"'self'", "'unsafe-inline'", assets, cdn}},
      {"worker-src", {"'self'", "blob:"}},
  });
}

}  // namespace quillmap::config
