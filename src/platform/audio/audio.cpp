// Audio clips from file headers, the voice timeline, the headless backend and the audio
// components.
//
// Sections: reading clip files; the headless backend; the system; components.
#include "platform/audio/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/core/assets.h"
#include "platform/core/file_read.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace elimia {

// ---- reading clip files ----

namespace {

// Builds the value from single bytes, so it works at any alignment and on either host byte order.
// The bytes 44 AC 00 00 (hex) give 0xAC44, a rate of 44100.
std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint64_t le64(const unsigned char* p) {
  return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32;
}

// Sets the message and returns the empty result together, so a reader can leave with one return
// statement. `error` is written only on this path.
std::optional<AudioClip> fail(const std::filesystem::path& f, const std::string& why,
                              std::string& error) {
  error = f.string() + ": " + why;
  return std::nullopt;
}

constexpr int kMaxWavChunks = 256;
// Sound files larger than this are not a clip of this game (a WAV holds at most 4 GiB).
constexpr std::uint64_t kMaxAudioFileBytes = std::uint64_t{1} << 30;

// RIFF/WAVE: walk the chunks for "fmt " (format, channels, rate, bytes per second) and "data"
// (its size); compressed formats give their sample count in "fact".
std::optional<AudioClip> readWav(std::istream& in, std::uint64_t fileSize,
                                 const std::filesystem::path& f, std::string& error) {
  unsigned char h[12];
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(h), 12)) return fail(f, "too short for a WAV file", error);
  if (std::memcmp(h + 8, "WAVE", 4) != 0) return fail(f, "RIFF file is not WAVE audio", error);
  bool haveFmt = false, haveData = false, haveFact = false;
  std::uint16_t format = 0, channels = 0;
  std::uint32_t rate = 0, byteRate = 0, factSamples = 0;
  std::uint64_t dataSize = 0;
  std::uint64_t pos = 12;
  // A sound file has a handful of chunks; a file of thousands of empty ones (a sparse file, a
  // hostile one) is refused instead of walked 8 bytes at a time.
  int chunks = 0;
  while (pos + 8 <= fileSize) {
    if (++chunks > kMaxWavChunks)
      return fail(f, "WAV file has more than " + std::to_string(kMaxWavChunks) + " chunks", error);
    unsigned char ch[8];
    in.seekg(static_cast<std::streamoff>(pos));
    if (!in.read(reinterpret_cast<char*>(ch), 8)) break;
    std::uint64_t size = le32(ch + 4);
    std::uint64_t body = pos + 8;
    if (std::memcmp(ch, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16))
        return fail(f, "WAV format chunk is too short", error);
      format = le16(fmt);
      channels = le16(fmt + 2);
      rate = le32(fmt + 4);
      byteRate = le32(fmt + 8);
      haveFmt = true;
    } else if (std::memcmp(ch, "fact", 4) == 0 && size >= 4) {
      unsigned char fc[4];
      if (in.read(reinterpret_cast<char*>(fc), 4)) factSamples = le32(fc), haveFact = true;
    } else if (std::memcmp(ch, "data", 4) == 0) {
      // A size past the end of the file (streamed writers leave 0xFFFFFFFF) means "to the end".
      dataSize = std::min<std::uint64_t>(size, fileSize - body);
      haveData = true;
    }
    pos = body + size + (size & 1);  // chunks are padded to an even size
  }
  if (!haveFmt) return fail(f, "WAV file has no format chunk", error);
  if (!haveData) return fail(f, "WAV file has no data chunk", error);
  if (rate == 0 || channels == 0)
    return fail(f, "WAV format gives no sample rate or channels", error);
  AudioClip c;
  c.channels = channels;
  c.sampleRate = static_cast<int>(rate);
  const bool pcm = format == 1 || format == 3 || format == 0xFFFE;
  if (!pcm && haveFact) {
    c.length = double(factSamples) / rate;
  } else {
    if (byteRate == 0) return fail(f, "WAV format gives no byte rate", error);
    c.length = double(dataSize) / byteRate;
  }
  return c;
}

// The header fields the Ogg reader needs. `headerLen` is also the offset from the page's start to
// its packet data, and `granule` stays raw because its all-ones value has a meaning of its own.
struct OggPage {
  std::uint64_t granule = 0;
  std::uint32_t serial = 0;
  std::size_t headerLen = 0;  // 27 + segment count
  std::size_t bodyLen = 0;
};

// Parses an Ogg page header at p (n bytes available).
bool oggPageAt(const unsigned char* p, std::size_t n, OggPage& out) {
  // The fixed 27 bytes must be there before any field is read. The segment table's length is in
  // the last of them, so the table needs a second check.
  if (n < 27 || std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) return false;
  std::size_t segs = p[26];
  if (n < 27 + segs) return false;
  out.granule = le64(p + 6);
  out.serial = le32(p + 14);
  out.headerLen = 27 + segs;
  out.bodyLen = 0;
  // The body's length is the sum of the segment table's bytes: entries 255 and 10 mean 265 bytes.
  for (std::size_t i = 0; i < segs; ++i) out.bodyLen += p[27 + i];
  return true;
}

// Ogg: the first page holds the codec's identification header (sample rate; Opus also its
// pre-skip); the last page of the stream holds the total sample position.
std::optional<AudioClip> readOgg(std::istream& in, std::uint64_t fileSize,
                                 const std::filesystem::path& f, std::string& error) {
  // The first page's header is at most 27 + 255 bytes and the identification header's fields
  // lie in its first 19 bytes.
  std::vector<unsigned char> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, 4096)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  OggPage first;
  if (!oggPageAt(head.data(), head.size(), first)) return fail(f, "bad Ogg page header", error);
  const unsigned char* pkt = head.data() + first.headerLen;
  std::size_t avail = head.size() - first.headerLen;
  AudioClip c;
  double preSkip = 0;
  if (avail >= 16 && pkt[0] == 1 && std::memcmp(pkt + 1, "vorbis", 6) == 0) {
    c.channels = pkt[11];
    c.sampleRate = static_cast<int>(le32(pkt + 12));
  } else if (avail >= 19 && std::memcmp(pkt, "OpusHead", 8) == 0) {
    c.channels = pkt[9];
    preSkip = le16(pkt + 10);
    c.sampleRate = 48000;  // Opus positions always count 48 kHz samples
  } else {
    return fail(f, "Ogg stream is neither Vorbis nor Opus", error);
  }
  if (c.sampleRate <= 0) return fail(f, "Ogg stream gives no sample rate", error);
  // The last page of this stream: search the file's tail backwards for a page header, within
  // the last 8 KiB first (the usual last page is a few KiB) and then the last 64 KiB (a page's
  // greatest size). The search runs from the end either way, so the wider one finds the same
  // page when the narrow one finds any.
  std::vector<unsigned char> tail;
  for (const std::uint64_t window : {std::uint64_t{8192}, std::uint64_t{65536}}) {
    const std::uint64_t tailStart = fileSize > window ? fileSize - window : 0;
    tail.resize(static_cast<std::size_t>(fileSize - tailStart));
    in.clear();
    in.seekg(static_cast<std::streamoff>(tailStart));
    in.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    for (std::size_t i = tail.size() >= 27 ? tail.size() - 27 + 1 : 0; i-- > 0;) {
      OggPage pg;
      if (!oggPageAt(tail.data() + i, tail.size() - i, pg) || pg.serial != first.serial) continue;
      if (pg.granule == ~std::uint64_t(0)) continue;  // a page on which no packet ends
      double samples = double(pg.granule) - preSkip;
      c.length = samples > 0 ? samples / c.sampleRate : 0;
      return c;
    }
    if (tailStart == 0) break;  // the whole file was searched
  }
  return fail(f, "Ogg stream has no final page with a sample position", error);
}

}  // namespace

std::optional<AudioClip> readAudioClipFile(const std::filesystem::path& file, std::string& error) {
  // Only a regular file of a sound file's size: a device or a FIFO would never end.
  std::string why;
  FileReadLimits limits;
  limits.maxBytes = kMaxAudioFileBytes;
  const std::optional<std::uint64_t> known = regularFileSize(file, limits, why);
  if (!known)
    return fail(file,
                isMissingFileError(why) ? std::string("cannot open the audio file")
                                        : "cannot read the audio file: " + why,
                error);
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(file, "cannot open the audio file", error);
  const std::uint64_t size = *known;
  char magic[4] = {};
  in.read(magic, 4);
  std::optional<AudioClip> c;
  if (in && std::memcmp(magic, "RIFF", 4) == 0)
    c = readWav(in, size, file, error);
  else if (in && std::memcmp(magic, "OggS", 4) == 0)
    c = readOgg(in, size, file, error);
  else
    return fail(file, "not a WAV or Ogg file", error);
  if (c) {
    c->file = file;
    c->name = file.stem().string();
  }
  return c;
}

namespace {
// A clip name or file relative to the audio folder stays inside it: no absolute path, no "..".
bool insideClipFolder(const std::filesystem::path& relative) {
  if (relative.empty() || relative.is_absolute() || relative.has_root_name() ||
      relative.has_root_directory())
    return false;
  for (const auto& part : relative)
    if (part == "..") return false;
  return true;
}
}  // namespace

// ---- the headless backend ----

void HeadlessAudioBackend::add(Call c) {
  c.realTime = Engine::exists() ? Engine::current().time().realTime : 0;
  if (calls_.size() >= kKeptCalls) calls_.pop_front();
  calls_.push_back(std::move(c));
}

void HeadlessAudioBackend::start(VoiceId voice, const AudioClip& clip, float volume, bool loop) {
  add({CallKind::Start, voice, clip.name, volume, loop, 0});
}
void HeadlessAudioBackend::stop(VoiceId voice) {
  add({CallKind::Stop, voice, {}, 0, false, 0});
}
void HeadlessAudioBackend::setVolume(VoiceId voice, float volume) {
  add({CallKind::Volume, voice, {}, volume, false, 0});
}
void HeadlessAudioBackend::setListenerVolume(float volume) {
  add({CallKind::ListenerVolume, 0, {}, volume, false, 0});
}
// The pause flag is stored in the field that start() uses for `loop`.
void HeadlessAudioBackend::setPaused(bool paused) {
  add({CallKind::Pause, 0, {}, 0, paused, 0});
}

// ---- the system ----

namespace {
std::filesystem::path defaultClipDirectory() {
  return assetDirectory() / "audio";
}
}  // namespace

AudioSystem& AudioSystem::get() {
  Engine& e = Engine::current();
  if (AudioSystem* s = e.system<AudioSystem>()) return *s;
  // Made while the game holds (under an advertisement, in the background): it starts paused.
  AudioSystem& s = Engine::findOrAddSystem<AudioSystem>();
  if (e.held()) s.setPaused(true);
  return s;
}

AudioSystem* AudioSystem::find() {
  return Engine::findSystem<AudioSystem>();
}

AudioSystem::AudioSystem()
    : clipDir_(defaultClipDirectory()), backend_(std::make_unique<HeadlessAudioBackend>()) {}

AudioSystem::~AudioSystem() = default;

bool AudioSystem::declareClip(const std::string& name, double length,
                              const std::filesystem::path& file) {
  if (name.empty()) {
    Log::error("audio: a clip declaration has no name");
    return false;
  }
  AudioClip c;
  if (!file.empty()) {
    if (!file.is_absolute() && !insideClipFolder(file)) {
      Log::error("audio: clip \"" + name + "\": file \"" + file.string() +
                 "\" is outside the audio folder");
      return false;
    }
    std::filesystem::path path = file.is_absolute() ? file : clipDir_ / file;
    if (!(length > 0)) {
      std::string error;
      std::optional<AudioClip> read = readAudioClipFile(path, error);
      if (!read) {
        Log::error("audio: clip \"" + name + "\": " + error);
        return false;
      }
      c = *read;
    }
    c.file = path;
  }
  if (length > 0) c.length = length;
  if (!(c.length >= 0) || !std::isfinite(c.length)) c.length = 0;
  c.name = name;
  clips_[name] = std::move(c);
  missing_.erase(name);
  return true;
}

const AudioClip* AudioSystem::clip(std::string_view name) {
  if (auto it = clips_.find(name); it != clips_.end()) return &it->second;
  if (name.empty() || missing_.count(name)) return nullptr;
  if (!insideClipFolder(std::filesystem::path(name))) {
    Log::error("audio: clip \"" + std::string(name) + "\" is outside the audio folder");
    missing_.emplace(name);
    return nullptr;
  }
  std::filesystem::path base = clipDir_ / std::string(name);
  std::vector<std::filesystem::path> tries;
  if (base.has_extension()) tries.push_back(base);
  for (const char* ext : {".wav", ".ogg", ".opus"}) tries.push_back(base.string() + ext);
  for (const auto& path : tries) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    std::string error;
    std::optional<AudioClip> c = readAudioClipFile(path, error);
    if (!c) {
      Log::error("audio: clip \"" + std::string(name) + "\": " + error);
      missing_.emplace(name);
      return nullptr;
    }
    c->name = std::string(name);
    return &(clips_[std::string(name)] = std::move(*c));
  }
  Log::error("audio: no clip \"" + std::string(name) + "\" (not declared, and no " +
             base.filename().string() + ".wav or .ogg in " + clipDir_.string() + ")");
  missing_.emplace(name);
  return nullptr;
}

void AudioSystem::setListenerVolume(float v) {
  listenerVolume_ = std::isnan(v) ? 0.0f : clamp01(v);
  backend_->setListenerVolume(listenerVolume_);
}

void AudioSystem::setPaused(bool p) {
  if (p == paused_) return;
  paused_ = p;
  backend_->setPaused(p);
}

// ---- voice index ----

std::uint32_t AudioSystem::VoiceIndex::find(VoiceId id) const {
  // Id 0 marks an empty cell, so it can't be a key. The probe ends because set() keeps at least
  // half the cells empty, and the mask wraps correctly because the size is a power of two.
  if (cells_.empty() || id == 0) return kNone;
  for (std::size_t i = home(id);; i = (i + 1) & (cells_.size() - 1)) {
    if (cells_[i].id == id) return cells_[i].place;
    if (cells_[i].id == 0) return kNone;
  }
}

void AudioSystem::VoiceIndex::set(VoiceId id, std::uint32_t place) {
  // Grows before the table would pass half full: with 64 cells, the 33rd id gives 66 > 64 and
  // doubles it. The same test makes the first allocation.
  if ((count_ + 1) * 2 > cells_.size()) grow();
  std::size_t i = home(id);
  while (cells_[i].id != 0 && cells_[i].id != id) i = (i + 1) & (cells_.size() - 1);
  if (cells_[i].id == 0) ++count_;
  cells_[i] = {id, place};
}

void AudioSystem::VoiceIndex::erase(VoiceId id) {
  if (cells_.empty() || id == 0) return;
  const std::size_t mask = cells_.size() - 1;
  std::size_t i = home(id);
  while (cells_[i].id != id) {
    if (cells_[i].id == 0) return;
    i = (i + 1) & mask;
  }
  // Backward shift: later cells of the probe run move up into the hole when their home is not
  // between the hole and them.
  for (std::size_t j = (i + 1) & mask; cells_[j].id != 0; j = (j + 1) & mask) {
    // Simply emptying the cell would cut the probe run and hide later ids. With homes 5, 5, 6 in
    // cells 5, 6, 7, erasing the first moves the second to 5 and the third to 6.
    const std::size_t k = home(cells_[j].id);
    // The second form handles a run that wraps past the end. With the hole at 63 and a cell at 1,
    // home 0 stays but home 62 moves.
    const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
    if (!stays) {
      cells_[i] = cells_[j];
      i = j;
    }
  }
  cells_[i] = {};
  --count_;
}

void AudioSystem::VoiceIndex::clear() {
  std::fill(cells_.begin(), cells_.end(), Cell{});
  count_ = 0;
}

void AudioSystem::VoiceIndex::grow() {
  std::vector<Cell> old = std::move(cells_);
  cells_.assign(old.empty() ? 64 : old.size() * 2, Cell{});
  // set() counts each entry again as it is put back. The doubled table has room for them all, so
  // set() does not call grow() from here.
  count_ = 0;
  for (const Cell& c : old)
    if (c.id != 0) set(c.id, c.place);
}

// The pointer is into `voices_`, so it holds only until a voice is started or input() closes the
// gaps.
AudioSystem::Voice* AudioSystem::findVoice(VoiceId v) {
  const std::uint32_t at = voiceIndex_.find(v);
  return at == VoiceIndex::kNone ? nullptr : &voices_[at];
}

const AudioSystem::Voice* AudioSystem::findVoice(VoiceId v) const {
  const std::uint32_t at = voiceIndex_.find(v);
  return at == VoiceIndex::kNone ? nullptr : &voices_[at];
}

// Voices are stopped on the old backend and forgotten, not carried over. Ids keep counting, so one
// still held by a source finds nothing. The new backend is then given the current listener volume
// and pause state.
void AudioSystem::setBackend(std::unique_ptr<AudioBackend> b) {
  for (const Voice& v : voices_)
    if (v.clip) backend_->stop(v.id);
  voices_.clear();
  voiceIndex_.clear();
  playing_ = 0;
  backend_ = b ? std::move(b) : std::make_unique<HeadlessAudioBackend>();
  backend_->setListenerVolume(listenerVolume_);
  if (paused_) backend_->setPaused(true);
}

std::size_t AudioSystem::countPlays(std::string_view clipName) const {
  return static_cast<std::size_t>(std::count_if(
      plays_.begin(), plays_.end(), [&](const AudioPlay& p) { return p.clip == clipName; }));
}

VoiceId AudioSystem::playOneShot(std::string_view name, float volume) {
  const AudioClip* c = clip(name);
  return c ? startVoice(*c, nullptr, volume, false, true) : 0;
}

VoiceId AudioSystem::startVoice(const AudioClip& c, const AudioSource* source, float volume,
                                bool loop, bool oneShot) {
  const Engine& e = Engine::current();
  VoiceId id = nextVoice_++;
  // Skips 0 on wrap-around, since 0 means "no voice" to callers and an empty cell to the index.
  if (nextVoice_ == 0) nextVoice_ = 1;
  float vol = std::isnan(volume) ? 0.0f : clamp01(volume);
  // A wrapped id still in use (after four billion voices) is left for the next one.
  while (voiceIndex_.find(id) != VoiceIndex::kNone) {
    id = nextVoice_++;
    if (nextVoice_ == 0) nextVoice_ = 1;
  }
  // Must come before the push_back, because the current size is the place the new voice will take.
  voiceIndex_.set(id, static_cast<std::uint32_t>(voices_.size()));
  // The voice keeps the clip's address, not a copy, so the clip must stay in place while the voice
  // lives.
  voices_.push_back({id, &c, 0.0, loop, e.time().frameCount});
  ++playing_;
  backend_->start(id, c, vol, loop);
  plays_.push_back({c.name, source ? source->object().path() : std::string(), e.time().realTime,
                    e.time().time, oneShot, loop, vol});
  while (plays_.size() > kPlayLogSize) plays_.pop_front();
  return id;
}

// Ids that are 0, finished or already stopped are ignored, so callers needn't check. The entry
// stays in `voices_` to keep the other voices' places valid, but leaves the index at once, so
// findVoice() does not return a voice without a clip.
void AudioSystem::stopVoice(VoiceId v) {
  Voice* voice = findVoice(v);
  if (!voice) return;
  voice->clip = nullptr;  // squeezed out by the next input()
  voiceIndex_.erase(v);
  --playing_;
  backend_->stop(v);
}

bool AudioSystem::voicePlaying(VoiceId v) const {
  return findVoice(v) != nullptr;
}

double AudioSystem::voiceTime(VoiceId v) const {
  const Voice* found = findVoice(v);
  if (!found) return 0;
  const Voice& voice = *found;
  double len = voice.clip->length;
  // A looping voice's elapsed time keeps growing and is folded here: 7.5 s into a 3 s loop gives
  // 1.5. The length test avoids a division by zero.
  return voice.loop && len > 0 ? std::fmod(voice.elapsed, len) : voice.elapsed;
}

void AudioSystem::setVoiceVolume(VoiceId v, float volume) {
  if (findVoice(v)) backend_->setVolume(v, std::isnan(volume) ? 0.0f : clamp01(volume));
}

void AudioSystem::input() {
  // While paused no voice ages or ends; stopped entries wait for the next unpaused call.
  if (paused_) return;
  const Time& t = Engine::current().time();
  // In start order (as the ids were handed out); the survivors move up over the gaps.
  std::size_t w = 0;
  for (std::size_t r = 0; r < voices_.size(); ++r) {
    Voice& v = voices_[r];
    if (!v.clip) continue;  // stopped
    // A voice started in the current frame does not age yet, so it isn't charged for time before
    // it began.
    if (v.startFrame < t.frameCount) v.elapsed += t.unscaledDeltaTime;
    // The tolerance keeps a clip of N frames' length from lasting one frame more through
    // rounding of the frame times.
    if (!v.loop && v.elapsed >= v.clip->length - 1e-6) {
      voiceIndex_.erase(v.id);
      --playing_;
      backend_->stop(v.id);
      continue;
    }
    // `w` never passes `r`, so no unread voice is overwritten. A moved voice must be indexed again
    // or its id would lead to the old place.
    if (w != r) {
      voices_[w] = v;
      voiceIndex_.set(v.id, static_cast<std::uint32_t>(w));
    }
    ++w;
  }
  voices_.resize(w);
}

// ---- components ----

void AudioClipInfo::reflect(RecordBuilder<AudioClipInfo>& r) {
  ELIMIA_FIELD(r, name);
  ELIMIA_FIELD(r, length);
  ELIMIA_FIELD(r, file);
}

void AudioClipBank::onCreate() {
  AudioSystem& a = AudioSystem::get();
  for (const AudioClipInfo& c : clips) {
    // declareClip() does not reject an entry with neither, so it is caught here. The other clips
    // are still declared.
    if (!(c.length > 0) && c.file.empty()) {
      Log::error("AudioClipBank on \"" + object().path() + "\": clip \"" + c.name +
                 "\" needs a length or a file");
      continue;
    }
    a.declareClip(c.name, c.length, c.file);
  }
}

// Restarts the source's main voice and leaves its one-shots playing. The id is cleared first, so
// an unknown clip leaves the source silent with id 0.
void AudioSource::play() {
  AudioSystem& a = AudioSystem::get();
  a.stopVoice(voice_);
  voice_ = 0;
  if (const AudioClip* c = a.clip(clip)) voice_ = a.startVoice(*c, this, volume, loop, false);
}

void AudioSource::stop() {
  AudioSystem* a = AudioSystem::find();
  if (!a) return;
  a->stopVoice(voice_);
  voice_ = 0;
  for (VoiceId v : oneShots_) a->stopVoice(v);
  oneShots_.clear();
  pruneAt_ = 8;
}

void AudioSource::playOneShot(const std::string& clipName, float volumeScale) {
  AudioSystem& a = AudioSystem::get();
  // Finished one-shots are dropped only when the list reaches this mark, which then moves to twice
  // the survivors, at least 8, to keep the scans rare. With 5 of 8 still playing, the next is at
  // 10.
  if (oneShots_.size() >= pruneAt_) {
    std::erase_if(oneShots_, [&](VoiceId v) { return !a.voicePlaying(v); });
    pruneAt_ = std::max<std::size_t>(8, oneShots_.size() * 2);
  }
  // The source's volume is clamped before scaling and startVoice() clamps the product, so volume
  // 0.5 with scale 3 plays at 1.
  if (const AudioClip* c = a.clip(clipName))
    oneShots_.push_back(a.startVoice(*c, this, clamp01(volume) * volumeScale, false, true));
}

// Covers only the voice started by play(); one-shots don't count.
bool AudioSource::isPlaying() const {
  const AudioSystem* a = AudioSystem::find();
  return a && a->voicePlaying(voice_);
}

double AudioSource::time() const {
  const AudioSystem* a = AudioSystem::find();
  return a ? a->voiceTime(voice_) : 0;
}

// Keeps the value for later plays and applies it to the main voice now. One-shots already playing
// keep the volume they started with.
void AudioSource::setVolume(float v) {
  volume = std::isnan(v) ? 0.0f : clamp01(v);
  if (AudioSystem* a = AudioSystem::find()) a->setVoiceVolume(voice_, volume);
}

void AudioSource::onEnable() {
  // The flag makes this happen once per component, so disabling and enabling it again does not
  // restart the sound.
  if (playOnCreate && !autoPlayed_) {
    autoPlayed_ = true;
    play();
  }
}

void AudioSource::onDisable() {
  // Ends the one-shots as well as the main voice.
  stop();
}

ELIMIA_COMPONENT(AudioClipBank, Component) {
  ELIMIA_FIELD(r, clips);
}

ELIMIA_COMPONENT(AudioSource, Component) {
  ELIMIA_FIELD(r, clip);
  ELIMIA_FIELD(r, loop);
  ELIMIA_FIELD(r, volume);
  ELIMIA_FIELD(r, playOnCreate);
  ELIMIA_OP(r, play);
  ELIMIA_OP(r, stop);
  r.op("playOneShot", &AudioSource::playOneShotByName);
  ELIMIA_OP(r, setVolume);
}

}  // namespace elimia
