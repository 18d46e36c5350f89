// Fuzzes the sound-file reader (WAV and Ogg headers): whatever bytes a clip file holds, reading
// it gives a clip with a finite, non-negative length or an error naming the file; nothing
// crashes, hangs or walks the file a few bytes at a time without end.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/audio/audio.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dir =
      fs::temp_directory_path() / ("elimia-fuzz-audio-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path file = dir / "clip.wav";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::string error;
  const auto clip = elimia::readAudioClipFile(file, error);
  if (clip && (!std::isfinite(clip->length) || clip->length < 0)) __builtin_trap();
  if (!clip && error.rfind(file.string() + ": ", 0) != 0) __builtin_trap();
  fs::remove(file, ec);
  return 0;
}
