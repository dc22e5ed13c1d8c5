#include "mcp/context_records.hpp"

// Boost.JSON's streaming parser, compiled into this one file: it reports the
// byte offset at which it stopped, which the /preview messages need.
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/src.hpp>

#include <algorithm>
#include <cstdint>

#include "runtime/json_describe.hpp"

namespace quillmap::mcp {

using nlohmann::json;

namespace {

// ------------------------------------------------------------- writing ---

void write_text(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void write_optional_text(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    write_text(out, *text);
  } else {
    out += "null";
  }
}

// ------------------------------------------------ reading a parsed value ---

struct Refused {
  std::string message;
};

[[noreturn]] void invalid_type(const json& value, std::string_view expected) {
  throw Refused{"invalid type: " + runtime::describe_json(value) + ", expected " + std::string(expected)};
}

std::string length_expectation(std::string_view record, std::size_t fields) {
  return "struct " + std::string(record) + " with " + std::to_string(fields) +
         (fields == 1 ? " element" : " elements");
}

// Checks that `value` is a record: an object, or an array of exactly `fields`
// elements. Gives true for the positional form.
bool record_shape(const json& value, std::string_view record, std::size_t fields) {
  if (value.is_object()) return false;
  if (!value.is_array()) invalid_type(value, "struct " + std::string(record));
  if (value.size() != fields) {
    throw Refused{"invalid length " + std::to_string(value.size()) + ", expected " +
                  length_expectation(record, fields)};
  }
  return true;
}

// The field `key` of an object record, or null when absent.
const json* field(const json& record, const char* key) {
  auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

[[noreturn]] void missing(const char* key) { throw Refused{std::string("missing field `") + key + "`"}; }

std::string read_text(const json& value) {
  if (!value.is_string()) invalid_type(value, "a string");
  return value.get<std::string>();
}

std::optional<std::string> read_optional_text(const json* value) {
  if (!value || value->is_null()) return std::nullopt;
  return read_text(*value);
}

MmdFile read_mmd_file(const json& value) {
  if (record_shape(value, "MmdFile", 2)) return MmdFile{read_text(value[0]), read_text(value[1])};
  const json* path = field(value, "path");
  const json* name = field(value, "name");
  MmdFile file;
  if (path) file.path = read_text(*path);
  if (name) file.name = read_text(*name);
  if (!path) missing("path");
  if (!name) missing("name");
  return file;
}

bool read_bool(const json& value) {
  if (!value.is_boolean()) invalid_type(value, "a boolean");
  return value.get<bool>();
}

ActiveTab read_active_tab(const json& value) {
  if (record_shape(value, "ActiveTab", 3)) {
    return ActiveTab{read_optional_text(&value[0]), read_text(value[1]), read_bool(value[2])};
  }
  const json* name = field(value, "name");
  const json* is_draft = field(value, "is_draft");
  ActiveTab tab;
  tab.path = read_optional_text(field(value, "path"));
  if (name) tab.name = read_text(*name);
  if (is_draft) tab.is_draft = read_bool(*is_draft);
  if (!name) missing("name");
  if (!is_draft) missing("is_draft");
  return tab;
}

std::vector<MmdFile> read_files(const json& value) {
  if (!value.is_array()) invalid_type(value, "a sequence");
  std::vector<MmdFile> files;
  files.reserve(value.size());
  for (const json& item : value) files.push_back(read_mmd_file(item));
  return files;
}

std::optional<ActiveTab> read_optional_tab(const json* value) {
  if (!value || value->is_null()) return std::nullopt;
  return read_active_tab(*value);
}

ContextData read_context_record(const json& value) {
  if (record_shape(value, "ContextData", 3)) {
    return ContextData{read_optional_text(&value[0]), read_files(value[1]), read_optional_tab(&value[2])};
  }
  ContextData context;
  context.folder = read_optional_text(field(value, "folder"));
  const json* files = field(value, "files");
  if (files) context.files = read_files(*files);
  context.active_tab = read_optional_tab(field(value, "active_tab"));
  if (!files) missing("files");
  return context;
}

// ------------------------------------------------- streaming body reader ---

constexpr std::string_view kPreviewRecord = "struct PreviewRequest";

// Follows the parser's events for one PreviewRequest and stops at the first
// value that cannot belong to it.
class PreviewHandler {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  using error_code = boost::system::error_code;

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }

  bool on_object_begin(error_code& ec) { return open(ec, "map", At::Object); }
  bool on_array_begin(error_code& ec) { return open(ec, "sequence", At::Array); }

  bool on_object_end(std::size_t, error_code& ec) {
    if (skip_depth_ > 0) return close_skipped();
    if (!has_code_) return fail(ec, BodyFailure::Kind::Data, "", "missing field `code`");
    at_ = At::Done;
    return true;
  }

  bool on_array_end(std::size_t, error_code& ec) {
    if (skip_depth_ > 0) return close_skipped();
    if (!has_code_) {
      return fail(ec, BodyFailure::Kind::Data, "",
                  "invalid length 0, expected " + std::string(kPreviewRecord) + " with 1 element");
    }
    at_ = At::Done;
    return true;
  }

  bool on_key_part(std::string_view part, std::size_t, error_code&) {
    if (skip_depth_ == 0) key_.append(part);
    return true;
  }

  bool on_key(std::string_view part, std::size_t, error_code& ec) {
    if (skip_depth_ > 0) return true;
    key_.append(part);
    std::string key = std::exchange(key_, {});
    if (key != "code") {
      skip_next_ = true;
      return true;
    }
    if (has_code_) return fail(ec, BodyFailure::Kind::Data, "", "duplicate field `code`");
    at_ = At::CodeValue;
    return true;
  }

  bool on_string_part(std::string_view part, std::size_t, error_code&) {
    if (skip_depth_ == 0 && !skip_next_) text_.append(part);
    return true;
  }

  bool on_string(std::string_view part, std::size_t, error_code& ec) {
    if (skip_depth_ == 0 && !skip_next_) text_.append(part);
    std::string text = std::exchange(text_, {});
    return scalar(ec, &text, [&] { return "string " + json(text).dump(-1, ' ', false, json::error_handler_t::replace); });
  }

  bool on_number_part(std::string_view, error_code&) { return true; }
  bool on_int64(std::int64_t, std::string_view raw, error_code& ec) {
    return scalar(ec, nullptr, [&] { return "integer `" + std::string(raw) + "`"; });
  }
  bool on_uint64(std::uint64_t, std::string_view raw, error_code& ec) {
    return scalar(ec, nullptr, [&] { return "integer `" + std::string(raw) + "`"; });
  }
  bool on_double(double, std::string_view raw, error_code& ec) {
    return scalar(ec, nullptr, [&] { return "floating point `" + std::string(raw) + "`"; });
  }
  bool on_bool(bool value, error_code& ec) {
    return scalar(ec, nullptr, [&] { return std::string("boolean `") + (value ? "true" : "false") + "`"; });
  }
  bool on_null(error_code& ec) {
    return scalar(ec, nullptr, [] { return std::string("null"); });
  }
  bool on_comment_part(std::string_view, error_code&) { return true; }
  bool on_comment(std::string_view, error_code&) { return true; }

  std::optional<BodyFailure> failure;
  std::string code;

 private:
  enum class At { Top, Object, CodeValue, Array, Done };

  bool fail(error_code& ec, BodyFailure::Kind kind, std::string path, std::string message) {
    failure = BodyFailure{kind, std::move(path), std::move(message)};
    ec = boost::json::error::exception;
    return false;
  }

  bool close_skipped() {
    --skip_depth_;
    return true;
  }

  // A value where the record or its field is expected, before anything of
  // it is read: `found` names its JSON type.
  template <class Found>
  bool wrong_value(error_code& ec, Found found) {
    switch (at_) {
      case At::Top:
        return fail(ec, BodyFailure::Kind::Data, "",
                    "invalid type: " + found() + ", expected " + std::string(kPreviewRecord));
      case At::CodeValue:
        return fail(ec, BodyFailure::Kind::Data, "code", "invalid type: " + found() + ", expected a string");
      default:
        if (has_code_) return too_many(ec);
        return fail(ec, BodyFailure::Kind::Data, "[0]", "invalid type: " + found() + ", expected a string");
    }
  }

  bool too_many(error_code& ec) {
    return fail(ec, BodyFailure::Kind::Syntax, "",
                "trailing elements, expected " + std::string(kPreviewRecord) + " with 1 element");
  }

  bool open(error_code& ec, const char* kind, At container) {
    if (skip_depth_ > 0 || std::exchange(skip_next_, false)) {
      ++skip_depth_;
      return true;
    }
    if (at_ == At::Top) {
      at_ = container;
      return true;
    }
    return wrong_value(ec, [kind] { return std::string(kind); });
  }

  template <class Found>
  bool scalar(error_code& ec, std::string* text, Found found) {
    if (skip_depth_ > 0 || std::exchange(skip_next_, false)) return true;
    if (text && (at_ == At::CodeValue || (at_ == At::Array && !has_code_))) {
      code = std::move(*text);
      has_code_ = true;
      if (at_ == At::CodeValue) at_ = At::Object;
      return true;
    }
    return wrong_value(ec, found);
  }

  At at_ = At::Top;
  bool has_code_ = false;
  bool skip_next_ = false;
  int skip_depth_ = 0;
  std::string key_;
  std::string text_;
};

std::string position(std::string_view body, std::size_t offset) {
  offset = std::min(offset, body.size());
  std::string_view read = body.substr(0, offset);
  std::size_t line = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
  std::size_t line_start = read.rfind('\n');
  std::size_t column = line_start == std::string_view::npos ? offset : offset - line_start - 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string syntax_message(const boost::system::error_code& ec) {
  using error = boost::json::error;
  if (ec == error::incomplete) return "EOF while parsing a value";
  if (ec == error::extra_data) return "trailing characters";
  if (ec == error::too_deep) return "recursion limit exceeded";
  return ec.message();
}

}  // namespace

std::string write_context(const ContextData& context) {
  std::string out;
  out.reserve(64 + context.files.size() * 64);
  out += "{\"folder\":";
  write_optional_text(out, context.folder);
  out += ",\"files\":[";
  for (std::size_t i = 0; i < context.files.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += "{\"path\":";
    write_text(out, context.files[i].path);
    out += ",\"name\":";
    write_text(out, context.files[i].name);
    out.push_back('}');
  }
  out += "],\"active_tab\":";
  if (const auto& tab = context.active_tab) {
    out += "{\"path\":";
    write_optional_text(out, tab->path);
    out += ",\"name\":";
    write_text(out, tab->name);
    out += tab->is_draft ? ",\"is_draft\":true}" : ",\"is_draft\":false}";
  } else {
    out += "null";
  }
  out.push_back('}');
  return out;
}

std::variant<ContextData, std::string> read_context(const json& value) {
  try {
    return read_context_record(value);
  } catch (const Refused& refused) {
    return refused.message;
  }
}

std::variant<PreviewRequest, BodyFailure> read_preview_request(std::string_view body) {
  boost::json::parse_options options;
  options.max_depth = 128;
  boost::json::basic_parser<PreviewHandler> parser(options);
  boost::system::error_code ec;
  std::size_t used = parser.write_some(false, body.data(), body.size(), ec);
  if (!ec) {
    // The parser stops after one value; anything but whitespace after it is
    // refused.
    std::size_t rest = body.find_first_not_of(" \t\r\n", used);
    if (rest == std::string_view::npos) return PreviewRequest{std::move(parser.handler().code)};
    return BodyFailure{BodyFailure::Kind::Syntax, "", "trailing characters" + position(body, rest + 1)};
  }
  BodyFailure failure = parser.handler().failure.value_or(
      BodyFailure{BodyFailure::Kind::Syntax, "", syntax_message(ec)});
  failure.message += position(body, used);
  return failure;
}

}  // namespace quillmap::mcp
