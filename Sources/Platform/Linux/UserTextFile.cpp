#include "Platform/Linux/UserTextFile.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "Platform/Linux/Files.hpp"
#include "Platform/Utf8.hpp"

namespace velvix {
namespace fs = std::filesystem;
namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;
constexpr const char* kChangedMeanwhile = "changed while it was being rewritten";

// What `fd` holds from `offset` to its end.
std::string readFrom(int fd, std::size_t offset) {
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset + bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

// Waits, boundedly, until no other program holds the file open for writing: one that opened it
// just before it was replaced may still be about to append to it. The kernel grants a read lease
// only on a file nobody has open for writing; where leases are not available, until the file has
// stopped growing for a moment.
void waitForWriters(int fd, double seconds) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Should a program open the file for writing in the instant the lease is held, the kernel tells
  // the holder with a signal, by default one that ends the process: this one is ignored by default.
  ::fcntl(fd, F_SETSIG, SIGURG);
  for (;;) {
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
      return;
    }
    if (errno != EAGAIN) break;
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(1ms);
  }
  off_t size = -1;
  for (int i = 0; i < 20; ++i) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size == size) return;
    size = info.st_size;
    std::this_thread::sleep_for(5ms);
  }
}

// Adds `bytes` at the end of the file at `path` (made with `mode` when it is not there) in one write,
// as any program appending a line does.
std::optional<std::string> appendTo(const fs::path& path, const std::string& bytes, mode_t mode) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  if (fd < 0) return files::errnoText("opening " + path.string() + " to append");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) {
      auto error = files::errnoText("appending to " + path.string());
      ::close(fd);
      return error;
    }
    done += static_cast<std::size_t>(wrote);
  }
  ::close(fd);
  return std::nullopt;
}

}  // namespace

fs::path UserTextFile::followLinks(const fs::path& path) {
  fs::path current = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(current, error)) || error) return current;
    const fs::path next = fs::read_symlink(current, error);
    if (error) return current;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;
}

UserTextFile UserTextFile::read(const fs::path& path) {
  using Status = files::RegularFileRead::Status;
  UserTextFile file;
  file.target_ = followLinks(path);
  auto read = files::readRegularFile(file.target_);
  file.info_ = read.info;
  if (read.status == Status::missing) return file;  // the only case that counts as empty
  if (read.status != Status::read) {
    file.state_ = State::unusable;
    file.problem_ = std::move(read.problem);
  } else if (!utf8::isValid(read.bytes)) {
    file.state_ = State::unusable;
    file.problem_ = "is not UTF-8 text";
  } else {
    file.state_ = State::text;
    file.text_ = std::move(read.bytes);
  }
  return file;
}

bool UserTextFile::isBeingWritten(const fs::path& target) {
  const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool writing = false;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // The kernel grants a read lease only on a file nobody has open for writing. Should a program
    // open it for writing in the instant the lease is held, the holder is told with a signal, by
    // default one that ends the process: this one is ignored by default.
    ::fcntl(fd, F_SETSIG, SIGURG);
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
    else
      writing = errno == EAGAIN;
  }
  ::close(fd);
  return writing;
}

void UserTextFile::pauseForWriter() {
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

fs::path UserTextFile::journalPath(const fs::path& target) {
  const std::string name = target.filename().string();
  return target.parent_path() / ((name.starts_with('.') ? "" : ".") + name + ".velvix-journal");
}

bool UserTextFile::onlyAppendedToSinceRead(Form form) const {
  const auto now = files::readRegularFile(target_);
  if (state_ == State::missing) return now.status == files::RegularFileRead::Status::missing;
  return now.status == files::RegularFileRead::Status::read && now.info.st_dev == info_.st_dev &&
         now.info.st_ino == info_.st_ino && now.bytes.starts_with(text_) &&
         appendsWholeLines(form, now.bytes.size());
}

bool UserTextFile::appendsWholeLines(Form form, std::size_t sizeNow) const {
  if (sizeNow == text_.size()) return true;
  // Bytes after a last line read without its line feed finish that line (a writer caught half way
  // through it): the new text may have ended that line or put ours after it, so the file is read
  // again rather than the rest of the writer's line being carried over as a line of its own.
  return form == Form::lines && sizeNow > text_.size() && (text_.empty() || text_.back() == '\n');
}

bool UserTextFile::isReadOnly() const {
  // The mode bits say what the user meant even to root, whom access() lets write anything.
  return state_ == State::text && ((info_.st_mode & S_IWUSR) == 0 || ::access(target_.c_str(), W_OK) != 0);
}

std::optional<std::string> UserTextFile::replace(const Change& wanted, mode_t mode, const Options& options,
                                                 double writerWait, bool& changedMeanwhile) const {
  const bool removing = wanted.kind == Change::Kind::remove;
  const fs::path temporary = files::temporaryPath(target_, ::getpid());
  auto meanwhile = [&] {
    changedMeanwhile = true;
    return std::optional<std::string>(kChangedMeanwhile);
  };
  auto failed = [&](const std::string& what) {
    auto error = files::errnoText(what);
    if (!removing) ::unlink(temporary.c_str());
    return std::optional<std::string>(error);
  };
  // A rewritten file stays its owner's; a new one goes to the owner of its folder where that is not us.
  const auto owner = state_ == State::text ? std::optional(files::Owner{info_.st_uid, info_.st_gid})
                                           : files::ownerForNewEntryOf(target_.parent_path());
  if (!removing)
    if (auto error = files::writeNewFile(temporary, wanted.text, mode, owner)) return error;
  if (!onlyAppendedToSinceRead(options.form)) {
    if (!removing) ::unlink(temporary.c_str());
    return meanwhile();
  }
  if (state_ == State::missing) {
    // A file that appeared meanwhile is never replaced.
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
      return std::nullopt;
    if (errno == EEXIST) {
      ::unlink(temporary.c_str());
      return meanwhile();
    }
    if ((errno != EINVAL && errno != ENOSYS) || ::rename(temporary.c_str(), target_.c_str()) != 0)
      return failed("renaming " + temporary.string() + " to " + target_.string());
    return std::nullopt;
  }

  // The new text and the old file trade names in one step (or the old file alone moves aside), so
  // what was replaced can still be looked at: anything appended to it since it was read is carried
  // over, and a file changed any other way is put back and read again.
  const int swapped =
      removing ? ::renameat2(AT_FDCWD, target_.c_str(), AT_FDCWD, temporary.c_str(), RENAME_NOREPLACE)
               : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE);
  if (swapped != 0) {
    if (errno == ENOENT) {
      if (!removing) ::unlink(temporary.c_str());
      return meanwhile();
    }
    if (errno != EINVAL && errno != ENOSYS) return failed("replacing " + target_.string());
    // A file system that cannot trade names: only a file exactly as read is replaced.
    if (files::readAll(target_) != std::optional<std::string>(text_)) {
      if (!removing) ::unlink(temporary.c_str());
      return meanwhile();
    }
    if (removing ? ::unlink(target_.c_str()) != 0 && errno != ENOENT
                 : ::rename(temporary.c_str(), target_.c_str()) != 0)
      return failed("replacing " + target_.string());
    return std::nullopt;
  }
  const int fd = ::open(temporary.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat now {};
  std::string replaced;
  if (fd >= 0 && ::fstat(fd, &now) == 0) {
    waitForWriters(fd, writerWait);
    replaced = readFrom(fd, 0);
  }
  if (fd >= 0) ::close(fd);
  // Nothing may follow a document's end: one that grew is read again like one changed otherwise.
  const bool onlyAppended = fd >= 0 && now.st_dev == info_.st_dev && now.st_ino == info_.st_ino &&
                            replaced.size() >= text_.size() &&
                            replaced.compare(0, text_.size(), text_) == 0 &&
                            appendsWholeLines(options.form, replaced.size());
  if (!onlyAppended) {
    const int back =
        removing ? ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE)
                 : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE);
    if (back == 0) {
      if (!removing) ::unlink(temporary.c_str());
      return meanwhile();
    }
    // A new file took the removed one's place meanwhile: what the removed one held goes after it.
    if (auto error = appendTo(target_, replaced, mode)) return error;
    ::unlink(temporary.c_str());
    return meanwhile();
  }
  const std::string appended = replaced.substr(text_.size());
  if (!appended.empty())
    if (auto error = appendTo(target_, appended, mode)) return error;
  ::unlink(temporary.c_str());
  return std::nullopt;
}

std::optional<std::string> UserTextFile::writeInPlace(const std::string& text, bool& changedMeanwhile) const {
  // The new text is complete on disk before the file itself is touched, so a write killed half way
  // can be finished from it.
  const fs::path journal = journalPath(target_);
  if (auto error = files::writeAtomically(journal, text, info_.st_mode & 0777)) return error;
  auto done = [&](std::optional<std::string> error) {
    ::unlink(journal.c_str());
    return error;
  };
  const int fd = ::open(target_.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return done(files::errnoText("opening " + target_.string()));
  struct stat now {};
  if (::fstat(fd, &now) != 0 || now.st_dev != info_.st_dev || now.st_ino != info_.st_ino ||
      readFrom(fd, 0) != text_) {
    ::close(fd);
    changedMeanwhile = true;
    return done(std::string(kChangedMeanwhile));
  }
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::pwrite(fd, text.data() + written, text.size() - written, static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (written < text.size() || ::ftruncate(fd, static_cast<off_t>(text.size())) != 0 || ::fsync(fd) != 0) {
    auto error = files::errnoText("writing " + target_.string() + " in place");
    ::close(fd);
    // The journal stays: the next launch finishes the write from it.
    return error;
  }
  ::close(fd);
  return done(std::nullopt);
}

std::optional<std::string> UserTextFile::recoverInPlaceWrite(
    const fs::path& path, const std::function<bool(const std::string&)>& isWhole) {
  const fs::path target = followLinks(path);
  const fs::path journal = journalPath(target);
  const auto saved = files::readAll(journal);
  if (!saved) return std::nullopt;
  std::optional<std::string> done;
  const auto file = files::readRegularFile(target);
  if (file.status == files::RegularFileRead::Status::read && !isWhole(file.bytes) && isWhole(*saved)) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    bool written = fd >= 0 &&
                   ::pwrite(fd, saved->data(), saved->size(), 0) == static_cast<ssize_t>(saved->size()) &&
                   ::ftruncate(fd, static_cast<off_t>(saved->size())) == 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!written) return files::errnoText("finishing the interrupted write of " + target.string());
    done = "finished the interrupted write of " + target.string() + " from " + journal.string();
  }
  ::unlink(journal.c_str());
  return done;
}

namespace {

// Whether this process can make a file belong to `uid` and `gid`.
bool canGiveTo(uid_t uid, gid_t gid) {
  if (::geteuid() == 0) return true;
  if (uid != ::geteuid()) return false;
  if (gid == ::getegid()) return true;
  gid_t groups[256];
  const int count = ::getgroups(256, groups);
  return std::find(groups, groups + std::max(count, 0), gid) != groups + std::max(count, 0);
}

}  // namespace

UserTextFile::Outcome UserTextFile::tryEdit(const fs::path& path,
                                            const std::function<Change(const UserTextFile&)>& change,
                                            const Options& options, bool goAhead) {
  using Kind = Outcome::Kind;
  // What an earlier write that was killed left beside the file goes first, written or not.
  files::removeStaleTemporaries(followLinks(path));
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const UserTextFile file = read(path);
    auto outcome = [&](Kind kind, std::string problem = {}) {
      return Outcome{kind, std::move(problem), file.target_};
    };
    if (file.state_ == State::unusable) return outcome(Kind::unreadable, file.problem_);
    // What was read may be cut short: an editor saving in place empties the file first.
    if (!goAhead && file.state_ == State::text && isBeingWritten(file.target_)) return outcome(Kind::busy);
    const Change wanted = change(file);
    if (wanted.kind == Change::Kind::keep)
      return wanted.problem.empty() ? outcome(Kind::unchanged) : outcome(Kind::leftAlone, wanted.problem);
    if (wanted.kind == Change::Kind::write && file.state_ == State::text && wanted.text == file.text_)
      return outcome(Kind::unchanged);
    if (wanted.kind == Change::Kind::remove && file.state_ == State::missing) return outcome(Kind::unchanged);
    if (file.isReadOnly()) return outcome(Kind::leftAlone, kReadOnly);
    // A copy we could not give back would take the file from its owner.
    if (file.state_ == State::text && !canGiveTo(file.info_.st_uid, file.info_.st_gid))
      return outcome(Kind::leftAlone, "belongs to user " + std::to_string(file.info_.st_uid) + " and group " +
                                          std::to_string(file.info_.st_gid) +
                                          ", which a rewritten copy could not be given back to");

    bool changedMeanwhile = false;
    std::optional<std::string> error;
    if (file.state_ == State::text && file.info_.st_nlink > 1) {
      // Rewriting a file with other names would leave those names on the old text.
      if (!options.inPlaceWhenLinked || wanted.kind != Change::Kind::write)
        return outcome(Kind::leftAlone, "has " + std::to_string(file.info_.st_nlink) +
                                            " hard links, which a rewrite would split apart");
      error = file.writeInPlace(wanted.text, changedMeanwhile);
    } else {
      const mode_t mode = file.state_ == State::text ? (file.info_.st_mode & 07777) : options.newFileMode;
      // A writer that outlasted the wait is not waited for a second time.
      error = file.replace(wanted, mode, options, goAhead ? 0.0 : kWriterWait, changedMeanwhile);
    }
    if (!error) {
      if (wanted.kind == Change::Kind::remove) return outcome(Kind::removed);
      return outcome(file.state_ == State::missing ? Kind::created : Kind::written);
    }
    if (!changedMeanwhile) return outcome(Kind::failed, *error);
  }
  return {Kind::leftAlone,
          "kept changing while Velvix was writing it (" + std::to_string(kAttempts) + " tries)",
          followLinks(path)};
}

UserTextFile::Outcome UserTextFile::edit(const fs::path& path,
                                         const std::function<Change(const UserTextFile&)>& change) {
  return edit(path, change, Options{});
}

UserTextFile::Outcome UserTextFile::edit(const fs::path& path,
                                         const std::function<Change(const UserTextFile&)>& change,
                                         const Options& options) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWriterWait);
  for (;;) {
    const bool goAhead = std::chrono::steady_clock::now() >= deadline;
    auto outcome = tryEdit(path, change, options, goAhead);
    if (outcome.kind != Outcome::Kind::busy) return outcome;
    pauseForWriter();
  }
}

}  // namespace velvix
