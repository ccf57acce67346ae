#pragma once
// Private folders of this user, reached so that no other user can have put
// them, or anything on the way to them, where they are. Each folder from "/"
// down is opened from the one above it without following a link, and each
// must belong to this user or to root and be closed to other users' writes
// (a sticky folder such as /tmp may be open to them: nobody else can move
// what this user or root owns in it). A link on the way is followed only
// when it lies in such a folder and, where others may write, is this user's
// or root's; the private folder itself is a link only when the caller allows
// it (a folder the user named). The private folder must be this user's with
// no group or other write bit; one others could only enter is tightened to
// 0700.
//
// Without these rules another user who owns or can write a folder on the
// way could swap the folder, or one above it, for a link: this user's
// process would then write its files into a folder of that user's choosing,
// or take that user's files for its own.
//
// Files in such a folder are opened from the folder's descriptor without
// following a link and checked once open.
//
// Free functions over the file system; blocking; any thread.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/unique_fd.hpp"

namespace zyl::platform {

struct PrivateFolderRules {
  bool create = false;     // make what is missing, mode 0700
  bool mayBeLink = false;  // the folder itself may be a link
};

struct PrivateFolder {
  enum class Problem {
    none,
    missing,  // it or a folder above it does not exist (and was not to be made)
    denied,   // the system refused access
    unsafe,   // another user's, open to others' writes, a link, a file where a folder belongs
    failed,   // anything else: out of descriptors, say
  };

  UniqueFd fd;  // the folder, when there is no problem
  Problem problem = Problem::none;
  std::string reason;  // for a problem: the path and what is wrong there, for a message

  explicit operator bool() const { return problem == Problem::none; }
};

// The private folder at `path`.
PrivateFolder openPrivateFolder(const std::filesystem::path& path, PrivateFolderRules rules = {});

// The private folder at `path`; PrivateFolderError for a problem.
UniqueFd requirePrivateFolder(const std::filesystem::path& path, PrivateFolderRules rules = {});

// Each folder below the open private folder `base` on the way to
// `relative` that exists, by the rules of the private folder itself, none
// a link. Nothing is below a missing folder or a file, so those pass.
PrivateFolder::Problem checkFoldersBelow(int base, const std::filesystem::path& relative);

class PrivateFolderError : public std::system_error {
 public:
  PrivateFolderError(PrivateFolder::Problem problem, const std::string& reason);
  PrivateFolder::Problem problem() const { return problem_; }

 private:
  PrivateFolder::Problem problem_;
};

// Opens `name`, one component, in the private folder `folder` with `flags`
// (O_RDONLY, O_RDWR | O_CREAT, ...; O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC are
// added: a link is refused, a FIFO not waited on) and, for a file it
// creates, `mode`; then checks what it opened: a regular file of this user
// that no one else can write. Invalid with errno set otherwise: ENOENT when
// missing, ELOOP for a link, EPERM for another's or a shared file, EISDIR
// or EINVAL for what is no regular file.
UniqueFd openPrivateFile(int folder, const std::string& name, int flags, mode_t mode = 0600);

// Writes `bytes` to a new temporary file in `folder` with `mode`, syncs it
// and renames it onto `name`, then syncs the folder: readers see the old
// content or the new, never a part. Throws std::system_error; the temporary
// file does not outlive a failure.
void replacePrivateFile(int folder, const std::string& name, std::string_view bytes, mode_t mode = 0600);

}  // namespace zyl::platform
