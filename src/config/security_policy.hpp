#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmap::config {

// One directive of a content-security policy and its sources, in order.
struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// A content-security policy: directives in a fixed order.
class SecurityPolicy {
 public:
  explicit SecurityPolicy(std::vector<Directive> directives) : directives_(std::move(directives)) {}

  const std::vector<Directive>& directives() const { return directives_; }
  const Directive* find(std::string_view name) const;

  // Adds nonce and hash sources to `directive` (created when missing),
  // with "'self'" first when it is not there yet. Nothing happens when
  // both lists are empty.
  void extend(std::string_view directive, const std::vector<std::string>& nonces,
              const std::vector<std::string>& hashes);

  // "name source source; name source ..."
  std::string serialize() const;

 private:
  std::vector<Directive> directives_;
};

// The origin of the public CDN that serves the diagrams' icon-font
// stylesheet and its fonts.
inline constexpr std::string_view kIconCdnOrigin = "https://cdnjs.cloudflare.com";

// The policy of every page of the application, before the hashes of the
// served page are added.
SecurityPolicy app_security_policy();

}  // namespace quillmap::config
