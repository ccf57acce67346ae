#pragma once
// Putting a new application tree in the place of the installed one, with
// the old one kept until the new one is there.
#include <filesystem>
#include <string_view>

namespace zyl::updates {

// Beside `target`, under "<name>.zyl-update-<pid>" and
// "<name>.zyl-backup-<pid>" (this process's id): "installation_target" when
// either name is taken. Copies `application` with cp -a ("signature" when
// that fails) and checks the copy with apple_app for `version`
// ("signature"); a copy that fails is removed. Then renames the target to
// the backup name and the copy to the target; when that rename fails the
// backup is renamed back and the rename's error is thrown (or, when that
// fails too, its error, the old tree staying under the backup name).
// Finally removes the backup; a failure there is thrown with the new tree
// already in place. Until the first rename the target is never touched.
void swapTree(const std::filesystem::path& application, const std::filesystem::path& target,
              std::string_view version);

}  // namespace zyl::updates
