// Checked file reading: kind and size first, then a bounded read. See file_read.h.
#include "platform/core/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace elimia {

namespace {

constexpr const char* kMissing = "no such file";

std::string sizeText(std::uint64_t bytes) {
  if (bytes >= (std::uint64_t{1} << 20) && bytes % (std::uint64_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// The reason a file of this kind and size is not read, or empty when it may be.
std::string refusal(const struct stat& st, const FileReadLimits& limits) {
  const bool pipe = S_ISFIFO(st.st_mode);
  if (S_ISDIR(st.st_mode)) return "a folder, not a file";
  if (!S_ISREG(st.st_mode) && !(pipe && limits.allowPipe)) return "not a regular file";
  if (!pipe && static_cast<std::uint64_t>(st.st_size) > limits.maxBytes)
    return "larger than " + sizeText(limits.maxBytes);
  return {};
}

}  // namespace

std::optional<std::uint64_t> regularFileSize(const std::filesystem::path& file,
                                             const FileReadLimits& limits, std::string& error) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    error = errno == ENOENT ? kMissing : std::strerror(errno);
    return std::nullopt;
  }
  FileReadLimits regularOnly = limits;
  regularOnly.allowPipe = false;
  error = refusal(st, regularOnly);
  if (!error.empty()) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool readWholeFileChecked(const std::filesystem::path& file, const FileReadLimits& limits,
                          std::string& out, std::string& error) {
  out.clear();
  // Without blocking: opening a FIFO waits for a writer, and this is not the place to wait,
  // unless the caller asked for pipes (then it blocks as a read of one does).
  struct stat before {};
  if (::stat(file.c_str(), &before) != 0) {
    error = errno == ENOENT ? kMissing : std::strerror(errno);
    return false;
  }
  if (error = refusal(before, limits); !error.empty()) return false;
  const bool pipe = S_ISFIFO(before.st_mode);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | (pipe ? 0 : O_NONBLOCK));
  if (fd < 0) {
    error = errno == ENOENT ? kMissing : std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (error = refusal(st, limits); !error.empty()) {
    ::close(fd);
    return false;
  }
  if (!S_ISFIFO(st.st_mode) && st.st_size > 0) {
    // A regular file of known size goes straight into the result, without a copy through the
    // buffer below (a load reads megabytes of models); the refusal above holds it to the limit.
    const auto size = static_cast<std::size_t>(st.st_size);
    out.resize(size);
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::read(fd, out.data() + got, size - got);
      if (n == 0) break;  // it shrank meanwhile: what is there
      if (n < 0) {
        if (errno == EINTR) continue;
        error = std::strerror(errno);
        ::close(fd);
        out.clear();
        return false;
      }
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
  }
  // The rest of a pipe, or of a file that grew while it was read.
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    // A file that grows while it is read is held to the limit too.
    if (out.size() + static_cast<std::size_t>(n) > limits.maxBytes) {
      error = "larger than " + sizeText(limits.maxBytes);
      ::close(fd);
      out.clear();
      return false;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool isMissingFileError(const std::string& error) {
  return error == kMissing;
}

}  // namespace elimia
