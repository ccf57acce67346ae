#pragma once
// The connection capability document: everything a player needs to choose a
// stream, gathered by the host at one instant and tied together by a stamp,
// or an error document naming why there is none. Pure functions; any thread.
//
// Failures: the plain internet::Error(false), unless a function says
// otherwise. A member a check reads that is missing is the JSON library's
// lookup error.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::internet::capability {

inline constexpr std::size_t kDocumentLimit = 65'536;

// The twelve-member document, checked with checked(); the error document
// "snapshot_changed" when the stamps taken before and after gathering differ.
platform::Json assemble(std::string_view host, const platform::Json& desktop, const platform::Json& media,
                        const platform::Json& evidence, const platform::Json& extensions,
                        const platform::Json& before, const platform::Json& after, bool sign_in);

// The seven-member error document for one of the seven status words.
platform::Json error(std::string_view host, std::string_view status);

// Checks "hostId" first (another host is std::runtime_error "Desktop target
// changed"), then product, command and the three version numbers.
void header(const platform::Json& document, std::string_view host);

// The checked header's status word; a word other than "ok" only in a valid
// seven-member error document.
std::string status(const platform::Json& document, std::string_view host);

// Whether a received document can be trusted for `host`. A valid error
// document fails with std::runtime_error carrying its status word.
void checked(const platform::Json& document, std::string_view host, bool sign_in);

}  // namespace zyl::internet::capability
