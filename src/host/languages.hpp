#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillmap::host {

// The user's preferred UI languages as BCP 47 tags, most preferred first:
// the entries of the colon-separated LANGUAGE, then the locale of the first
// of LC_ALL, LC_MESSAGES and LANG that is set. "C" and "POSIX" name no
// language; a tag given twice counts once. `getenv` reads one variable
// (null when unset).
std::vector<std::string> preferred_languages(const std::function<const char*(const char*)>& getenv);

// The same, read from the process's environment.
std::vector<std::string> preferred_languages();

}  // namespace quillmap::host
