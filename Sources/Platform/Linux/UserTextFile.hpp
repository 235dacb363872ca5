#pragma once
// A text file that belongs to the user (~/.zshrc, an editor's keybindings.json), read and changed
// so that nothing of it is ever lost: only a missing file counts as empty; one that cannot be
// read, is not a regular file or is not UTF-8 is reported, never treated as empty (and never
// opened when it is a FIFO or a device). Changes are atomic, go through symbolic links to the
// file where it lives, keep its permission bits, leave a file the user made read-only alone, and
// never overwrite what another program wrote meanwhile, lines it appended included. A file another
// program has open for writing is waited for (boundedly): a read then could catch it cut short,
// empty while an editor saves it in place. A rewritten file keeps its owner and group, or is left
// alone when they cannot be given back. A file with more than one hard link is left alone (a
// rewrite would part its names), unless it is ours to write in place.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace velvix {

class UserTextFile {
 public:
  enum class State { text, missing, unusable };
  // Mode of a file that does not exist yet.
  static constexpr mode_t kNewFileMode = 0644;
  // How many times a change starts again from a file that another program changed meanwhile.
  static constexpr int kAttempts = 3;
  // How long an edit waits for another program to finish writing the file before it goes ahead.
  static constexpr double kWriterWait = 2.0;
  // What another program adds at a file's end while it is changed: the lines of a start-up file
  // are kept after the change; nothing may follow a document's end (JSON), which is read again.
  enum class Form { lines, document };
  struct Options {
    mode_t newFileMode = kNewFileMode;
    Form form = Form::lines;
    // A file with several hard links is written in place, through a journal beside it that a
    // killed write leaves to finish it (recoverInPlaceWrite), instead of being left alone.
    bool inPlaceWhenLinked = false;
  };
  // The problem of an edit that left a read-only file alone.
  static constexpr const char* kReadOnly = "is read-only";

  static UserTextFile read(const std::filesystem::path& path);

  State state() const { return state_; }
  // The file's text (empty when missing).
  const std::string& text() const { return text_; }
  // Why an unusable file cannot be used, after the file's name: "is not UTF-8 text".
  const std::string& problem() const { return problem_; }
  // Where the file lives once symbolic links are followed; it need not exist.
  const std::filesystem::path& target() const { return target_; }

  // What a change makes of the file as read: keep it (with why, when something stands in the
  // way), give it a new text, or remove it.
  struct Change {
    enum class Kind { keep, write, remove };
    Kind kind = Kind::keep;
    std::string text;     // write: the new text
    std::string problem;  // keep: why it cannot be changed; empty: nothing to change
  };
  struct Outcome {
    // unreadable: the file could not be used at all; leftAlone: the change could not be made
    // (read-only, kept changing, not its owner's any more, the change's own reason); failed:
    // writing it failed; busy (from tryEdit only): another program is writing it, try again later.
    enum class Kind { unchanged, written, created, removed, unreadable, leftAlone, failed, busy };
    Kind kind = Kind::unchanged;
    std::string problem;
    std::filesystem::path target;
  };

  // Reads the file, asks `change` what to make of it and does that. What another program appends
  // while the change is made is kept after it (lines). When the file turns out to have been changed
  // otherwise since it was read (replaced, rewritten), the change starts
  // again from the new text, kAttempts times at most; after that the file is left alone. A file
  // that exists keeps its permission bits, owner and group; a new one gets `newFileMode` and the
  // owner of its folder. One try: busy while another program has the file open for writing,
  // unless `goAhead` (its wait is over).
  static Outcome tryEdit(const std::filesystem::path& path,
                         const std::function<Change(const UserTextFile&)>& change, const Options& options,
                         bool goAhead);
  // As tryEdit, waiting here (at most kWriterWait) while another program writes the file.
  static Outcome edit(const std::filesystem::path& path,
                      const std::function<Change(const UserTextFile&)>& change, const Options& options);
  static Outcome edit(const std::filesystem::path& path,
                      const std::function<Change(const UserTextFile&)>& change);

  // Finishes an in-place write that was killed half way: when a journal is left beside the file
  // and the file itself is not `isWhole`, the journal's text is written into it. What was done,
  // for a log line, or nothing. The journal goes either way.
  static std::optional<std::string> recoverInPlaceWrite(
      const std::filesystem::path& path, const std::function<bool(const std::string&)>& isWhole);
  // Where the journal of an in-place write of `target` is kept.
  static std::filesystem::path journalPath(const std::filesystem::path& target);

  // A caller that waits here for another program's write pauses this long between tries.
  static void pauseForWriter();
  // Whether another program has the file open for writing; false where that cannot be told.
  static bool isBeingWritten(const std::filesystem::path& target);

  // `path` with every symbolic link along its last component followed (a chain of links, relative
  // or absolute); a dangling link gives the path it points at.
  static std::filesystem::path followLinks(const std::filesystem::path& path);

 private:
  // The same file, holding what was read with perhaps more after it (lines): what a program
  // appending a line does, which the change keeps. Anything else makes the change start again.
  bool onlyAppendedToSinceRead(Form form) const;
  // Whether the file, now `sizeNow` bytes long and starting with what was read, grew by whole lines
  // only (or not at all), which the change can keep after its own text.
  bool appendsWholeLines(Form form, std::size_t sizeNow) const;
  // Puts the change in the place of the file as read. An error text, or nothing; `changedMeanwhile`
  // tells that another program changed the file since it was read, so nothing was changed.
  // It waits at most `writerWait` for a program still writing the file it replaced.
  std::optional<std::string> replace(const Change& wanted, mode_t mode, const Options& options,
                                     double writerWait, bool& changedMeanwhile) const;
  // Writes the new text into the file itself, which keeps its names, owner and mode.
  std::optional<std::string> writeInPlace(const std::string& text, bool& changedMeanwhile) const;
  bool isReadOnly() const;

  State state_ = State::missing;
  std::string text_;
  std::string problem_;
  std::filesystem::path target_;
  struct stat info_ {};
};

}  // namespace velvix
