// Reading the files the game is given (scene and prefab sources, their cooked copies, animation
// controllers, sound files, scripts) safely: only a regular file, or a pipe where one is asked
// for, of at most a given size. A link to /dev/zero, a device, a folder or a FIFO nobody writes is
// refused with a reason at once instead of allocating without end or hanging start-up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace elimia {

struct FileReadLimits {
  std::uint64_t maxBytes = std::uint64_t{64} << 20;
  // Also a pipe or FIFO (a script given as `<(...)`): read until its writer closes it, up to
  // maxBytes. Otherwise only a regular file is read.
  bool allowPipe = false;
};

// The size of a regular file of at most `limits.maxBytes` (following symbolic links), or nothing
// with the reason in `error`: missing, not a regular file, too large. For readers that read only
// part of a file (a sound file's headers).
std::optional<std::uint64_t> regularFileSize(const std::filesystem::path& file,
                                             const FileReadLimits& limits, std::string& error);

// Reads the whole file into `out`; false with the reason in `error` (missing, not a regular file,
// larger than the limit, a read error). The kind and size are checked on the open file, so that a
// file swapped after the check is not read either.
bool readWholeFileChecked(const std::filesystem::path& file, const FileReadLimits& limits,
                          std::string& out, std::string& error);

// Whether the reason names a missing file (for messages that say "no such controller").
bool isMissingFileError(const std::string& error);

}  // namespace elimia
