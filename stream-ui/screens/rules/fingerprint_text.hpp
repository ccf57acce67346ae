#pragma once
// A certificate fingerprint as the camera consent sheet shows it: upper
// case, cut into groups of four characters from the start (the last group
// holds what remains) joined by single spaces. The usual 64 hexadecimal
// digits become 79 characters; "" stays "". Characters are user-perceived
// ones, so a group never splits a multi-byte character. Any thread.
#include <string>
#include <string_view>

namespace zyl::ui {

std::string formattedFingerprint(std::string_view fingerprint);

}  // namespace zyl::ui
