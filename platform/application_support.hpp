#pragma once
// The user's Application Support folder: where the application and its
// engine worker keep their private files, each in a sub-folder of its own.
#include <filesystem>

namespace zyl::platform {

// $HOME when it is an absolute path, else the password database's home of
// the effective user, else "/". Never a shared folder such as /tmp.
std::filesystem::path homeDirectory();

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share ($HOME,
// else the password database's home of the effective user). Read on each
// call; nothing is created.
std::filesystem::path applicationSupportDirectory();

}  // namespace zyl::platform
