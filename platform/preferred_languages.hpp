#pragma once
// The user's preferred interface languages, most preferred first, as
// language tags ("id-ID", "en"). Read from the environment on each call:
// LANGUAGE (a colon list), else LC_ALL, else LC_MESSAGES, else LANG; the
// first variable that names a language wins.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyl::platform {

std::vector<std::string> preferredLanguages();

// The tag of one POSIX locale name: "id_ID.UTF-8@euro" gives "id-ID";
// "C", "POSIX" (with or without a codeset) and an empty name give nothing.
std::optional<std::string> languageTag(std::string_view posixName);

}  // namespace zyl::platform
