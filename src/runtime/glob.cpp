#include "runtime/glob.hpp"

#include <vector>

namespace quillmap::runtime {

bool glob_matches(std::string_view pattern, std::string_view text, GlobKind kind) {
  const bool path = kind == GlobKind::Path;
  const std::size_t n = text.size();
  // next[j]: the rest of the pattern after the current token matches
  // text[j..]. Built from the pattern's end backwards, one token at a time.
  std::vector<char> next(n + 1, 0), cur(n + 1, 0);
  next[n] = 1;
  std::size_t end = pattern.size();
  while (end > 0) {
    std::size_t start = end - 1;
    const char token = pattern[start];
    bool any_run = false;  // the token is "**" in a path glob
    if (token == '*' && path && start > 0 && pattern[start - 1] == '*') {
      // "**" pairs up from the left, as the pattern is read: in "***" the
      // first two are the pair and the last is a single star.
      std::size_t stars = 0;
      while (stars < end && pattern[end - 1 - stars] == '*') ++stars;
      if (stars % 2 == 0) {
        any_run = true;
        start = end - 2;
      }
    }
    if (token == '*') {
      const bool crosses = any_run || !path;
      cur[n] = next[n];
      for (std::size_t j = n; j-- > 0;) {
        cur[j] = next[j] || ((crosses || text[j] != '/') && cur[j + 1]);
      }
    } else {
      cur[n] = 0;
      for (std::size_t j = 0; j < n; ++j) {
        const bool one = token == '?' ? (!path || text[j] != '/') : text[j] == token;
        cur[j] = one && next[j + 1];
      }
    }
    next.swap(cur);
    end = start;
  }
  return next[0];
}

}  // namespace quillmap::runtime
