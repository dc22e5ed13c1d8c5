#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillmap::mcp {

// The editor context that the page pushes and GET /context serves. Texts are
// kept exactly as received: no trimming, folding or path normalisation.
struct MmdFile {
  std::string path;
  std::string name;
  bool operator==(const MmdFile&) const = default;
};

struct ActiveTab {
  std::optional<std::string> path;  // none for the draft tab
  std::string name;
  bool is_draft = false;
  bool operator==(const ActiveTab&) const = default;
};

struct ContextData {
  std::optional<std::string> folder;
  std::vector<MmdFile> files;
  std::optional<ActiveTab> active_tab;
  bool operator==(const ContextData&) const = default;
};

// A diagram that an agent posts to /preview.
struct PreviewRequest {
  std::string code;
};

// Compact JSON text of `context`: keys in field order, every key present,
// none as null, UTF-8 written unchanged. Never fails.
std::string write_context(const ContextData& context);

// The bridge's current context, kept as its JSON text: written once when the
// context is replaced, so that every GET /context serves it as it is. A
// reader gets the old text or the new one whole. Any thread; the lock is
// held only to swap or copy a pointer.
class ContextSlot {
 public:
  ContextSlot() : text_(std::make_shared<const std::string>(write_context({}))) {}
  void replace(const ContextData& context) {
    auto text = std::make_shared<const std::string>(write_context(context));
    std::lock_guard lock(mutex_);
    text_.swap(text);
  }
  std::shared_ptr<const std::string> text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const std::string> text_;
};

// Reads the `context` argument of a command from its parsed JSON value, as an
// object or as the positional array [folder, files, active_tab]. Gives the
// record, or one message without a position ("missing field `files`",
// "invalid type: string \"1\", expected a boolean").
std::variant<ContextData, std::string> read_context(const nlohmann::json& value);

// Why a /preview body was refused.
struct BodyFailure {
  enum class Kind { Syntax, Data } kind;
  // Where inside the record it failed: "code", "[0]", or empty at the top.
  std::string path;
  // The reader's message, ending with " at line L column C".
  std::string message;
};

// Reads one PreviewRequest from raw body bytes in a single streaming pass, so
// that a repeated key is seen (a parsed DOM would merge it) and a wrong type
// is reported where it occurs. Whitespace may surround the one value; an
// array longer than the record counts as a syntax failure.
std::variant<PreviewRequest, BodyFailure> read_preview_request(std::string_view body);

}  // namespace quillmap::mcp
