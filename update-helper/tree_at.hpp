#pragma once
// Trees worked on through folder descriptors: every component opened
// without following a link, so a link put anywhere in a tree is seen as a
// link and never walked through.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/unique_fd.hpp"

namespace zyl::updates {

// The folder `name` of `parent` (AT_FDCWD for a path), O_DIRECTORY and
// O_NOFOLLOW; closed when that fails.
platform::UniqueFd openFolderAt(int parent, const std::string& name);

// `relative` below `root` ("a/b/c"), each folder on the way opened with
// O_NOFOLLOW and the last component with `flags` | O_NOFOLLOW; an empty
// path reopens `root` itself. Closed when any step fails.
platform::UniqueFd openBelow(int root, std::string_view relative, int flags);

// Visits every entry below `folder`, parents before their contents, with
// the folder that holds it, its name, its path relative to `folder` and
// its status (links not followed). A folder that `visit` answers false for
// is not entered. Errors of the file system are thrown as
// std::filesystem_error.
using TreeVisitor =
    std::function<bool(int parent, const std::string& name, const std::string& relative, const struct stat& status)>;
void walkTree(int folder, const TreeVisitor& visit);

// Removes `name` of `parent` with everything below it; links are removed,
// never followed. A missing name is fine; other errors are thrown as
// std::filesystem_error.
void removeTreeAt(int parent, const std::string& name);

// fsync of every folder and regular file below `folder`, and of `folder`
// itself; the errors thrown as std::filesystem_error.
void syncTree(int folder);

}  // namespace zyl::updates
