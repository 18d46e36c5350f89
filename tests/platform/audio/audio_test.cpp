// Audio: clip lengths from file headers, clip lookup, sources on the real-time timeline,
// one-shots, the listener volume and what the headless backend and the play log record.
#include "platform/audio/audio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>

#include "support/recorder.h"

namespace elimia::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Writes the low byte first, as both RIFF and Ogg need, whatever the byte order of the host:
// 0x01020304 becomes 04 03 02 01.
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
// The low half goes first, so the eight bytes together are still little-endian.
void put64(Bytes& b, std::uint64_t v) {
  put32(b, static_cast<std::uint32_t>(v));
  put32(b, static_cast<std::uint32_t>(v >> 32));
}
// Copies up to the terminating null and writes neither the null nor a length, as the four-letter
// tags and codec names need.
void putText(Bytes& b, const char* s) {
  for (; *s; ++s) b.push_back(static_cast<unsigned char>(*s));
}
// Appends one RIFF chunk: id, body size, body. The size field leaves out the padding byte that
// keeps the next chunk on an even offset. A 5-byte body is recorded as 5 but takes 6 bytes, 14
// with its header.
void chunk(Bytes& b, const char* id, const Bytes& body) {
  putText(b, id);
  put32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
}

// Describes a WAV file for wav() to build. The defaults give one second: 8000 bytes of 8-bit mono
// at 8000 Hz. Cases fill it by position, so reordering the fields changes what they mean.
struct WavShape {
  std::uint16_t format = 1, channels = 1;
  std::uint32_t rate = 8000;
  std::uint16_t bits = 8;
  std::uint32_t dataBytes = 8000;
  bool oddChunkFirst = false;         // an odd-sized chunk before "fmt " (padding)
  std::optional<std::uint32_t> fact;  // sample count for compressed formats
  bool streamedSize = false;          // data size written as 0xFFFFFFFF
};

// Builds the whole file in memory. The body is assembled first because the RIFF size in front of
// it has to be known before it is written.
Bytes wav(const WavShape& s) {
  Bytes body;
  putText(body, "WAVE");
  if (s.oddChunkFirst) chunk(body, "LIST", Bytes(5, 'x'));
  Bytes fmt;
  // Bytes per sample frame: 2 channels of 16 bits give 4. With 4-bit mono the integer division
  // gives 0, and so does the byte rate below, which leaves the fact chunk as the only source for
  // that clip's length.
  std::uint16_t align = static_cast<std::uint16_t>(s.channels * s.bits / 8);
  put16(fmt, s.format);
  put16(fmt, s.channels);
  put32(fmt, s.rate);
  put32(fmt, s.rate * align);
  put16(fmt, align);
  put16(fmt, s.bits);
  chunk(body, "fmt ", fmt);
  if (s.fact) {
    Bytes f;
    put32(f, *s.fact);
    chunk(body, "fact", f);
  }
  // Written by hand instead of through chunk(), because the size field may differ from the bytes
  // that follow. No padding is added, so an odd dataBytes would end the file on an odd offset.
  putText(body, "data");
  put32(body, s.streamedSize ? 0xFFFFFFFFu : s.dataBytes);
  body.insert(body.end(), s.dataBytes, 0x80);
  Bytes out;
  putText(out, "RIFF");
  // Counts from "WAVE" to the end; the 8 bytes of "RIFF" and this field are not included.
  put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Builds one page that holds one whole packet: a 27-byte fixed header, the lacing table, then the
// data. The granule is the stream position at the end of the page, and the serial tells which
// stream the page belongs to.
Bytes oggPage(std::uint64_t granule, std::uint32_t serial, const Bytes& packet) {
  Bytes p;
  putText(p, "OggS");
  p.push_back(0);  // version
  p.push_back(0);  // header type
  put64(p, granule);
  put32(p, serial);
  put32(p, 0);  // page sequence
  put32(p, 0);  // checksum (not checked)
  // Lacing: 255-byte segments and a shorter last one (one segment below 255 bytes).
  const std::size_t segments = packet.size() / 255 + 1;
  // The segment count is a single byte, so a packet must stay below 65025 bytes. 40000 bytes take
  // 157 segments: 156 of 255 and one of 220. A multiple of 255 ends with a segment of 0.
  p.push_back(static_cast<unsigned char>(segments));
  for (std::size_t i = 0; i + 1 < segments; ++i) p.push_back(255);
  p.push_back(static_cast<unsigned char>(packet.size() % 255));
  p.insert(p.end(), packet.begin(), packet.end());
  return p;
}

// `lastBody` bytes on the stream's last page: a large one starts far before the file's end.
Bytes vorbisOgg(std::uint32_t rate, std::uint64_t lastGranule, std::size_t lastBody = 100) {
  // The 30-byte Vorbis identification header, packet type 1. Length is the last granule of this
  // stream over the rate: 88200 / 44100 = 2 s.
  Bytes id;
  id.push_back(1);
  putText(id, "vorbis");
  put32(id, 0);
  id.push_back(2);  // channels
  put32(id, rate);
  id.insert(id.end(), 14, 0);
  Bytes f = oggPage(0, 7, id);
  Bytes mid = oggPage(1000, 7, Bytes(200, 1));
  // It is placed last in the file, so a reader that takes the final page without comparing serials
  // would get 999999 / 44100, about 22.7 s.
  Bytes other = oggPage(999999, 8, Bytes(10, 1));  // another stream's page must not count
  Bytes last = oggPage(lastGranule, 7, Bytes(lastBody, 1));
  f.insert(f.end(), mid.begin(), mid.end());
  f.insert(f.end(), last.begin(), last.end());
  f.insert(f.end(), other.begin(), other.end());
  return f;
}

// Builds a mono Opus stream of two pages. The pre-skip samples are decoded but not heard, so they
// come off the final granule: (48312 - 312) / 48000 = 1 s.
Bytes opusOgg(std::uint16_t preSkip, std::uint64_t lastGranule) {
  Bytes id;
  putText(id, "OpusHead");
  id.push_back(1);
  id.push_back(1);
  put16(id, preSkip);
  put32(id, 44100);  // the original rate; positions still count 48 kHz samples
  id.insert(id.end(), 3, 0);
  Bytes f = oggPage(0, 3, id);
  Bytes last = oggPage(lastGranule, 3, Bytes(50, 1));
  f.insert(f.end(), last.begin(), last.end());
  return f;
}

// Gives each test its own clip folder and points the shared audio system at it. The process id and
// test name in the path keep tests running in parallel from touching each other's files.
class AudioTest : public EngineTest {
 protected:
  AudioTest()
      : dir_(fs::temp_directory_path() /
             ("elimia-audio-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        audio(AudioSystem::get()) {
    fs::create_directories(dir_);
    audio.setClipDirectory(dir_);
  }
  ~AudioTest() override {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path write(const std::string& name, const Bytes& bytes) {
    fs::path p = dir_ / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before its path is returned.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  // The fields are set after the component is added to the new object, so they suit an explicit
  // play(). A test of what happens on enable has to build its object inactive instead.
  AudioSource* source(const std::string& name, const std::string& clip, bool loop = false) {
    auto* s = engine.createObject(name)->addComponent<AudioSource>();
    s->clip = clip;
    s->loop = loop;
    return s;
  }
  // Frames of 1/60 s until `seconds` of real time have passed.
  void runFor(double seconds) { frames(static_cast<int>(std::lround(seconds * 60))); }

  fs::path dir_;
  AudioSystem& audio;
};

// ---- clip files ----

TEST_F(AudioTest, LengthsComeFromWavAndOggHeaders) {
  struct Case {
    const char* name;
    Bytes bytes;
    double length;
    int channels, rate;
  };
  // 88200 bytes at 44100 frames of 4 bytes per second make 0.5 s.
  WavShape stereo{1, 2, 44100, 16, 176400 / 2, false, {}, false};
  WavShape padded = stereo;
  padded.oddChunkFirst = true;
  // The size field says 0xFFFFFFFF but 4000 bytes follow, so the length has to come from what the
  // file really holds: 4000 / 8000 = 0.5 s.
  WavShape streamed{1, 1, 8000, 8, 4000, false, {}, true};
  WavShape adpcm{0x11, 1, 22050, 4, 1000, false, 44100, false};  // 2 s by its fact chunk
  const Case cases[] = {
      {"mono8.wav", wav({}), 1.0, 1, 8000},
      {"stereo16.wav", wav(stereo), 0.5, 2, 44100},
      {"padded.wav", wav(padded), 0.5, 2, 44100},
      {"streamed.wav", wav(streamed), 0.5, 1, 8000},
      {"adpcm.wav", wav(adpcm), 2.0, 1, 22050},
      {"music.ogg", vorbisOgg(44100, 88200), 2.0, 2, 44100},
      // The last page begins 40 KB before the end: the page before it must not be taken.
      {"long-last-page.ogg", vorbisOgg(44100, 132300, 40000), 3.0, 2, 44100},
      {"voice.opus", opusOgg(312, 48000 + 312), 1.0, 1, 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto clip = readAudioClipFile(write(c.name, c.bytes), error);
    // ASSERT rather than EXPECT, since the lines below dereference the clip.
    ASSERT_TRUE(clip) << error;
    EXPECT_NEAR(clip->length, c.length, 1e-9);
    EXPECT_EQ(clip->channels, c.channels);
    EXPECT_EQ(clip->sampleRate, c.rate);
  }
}

TEST_F(AudioTest, BrokenClipFilesAreReportedWithTheirName) {
  Bytes noData;
  putText(noData, "RIFF");
  put32(noData, 4);
  putText(noData, "WAVE");
  Bytes truncatedOgg = vorbisOgg(44100, 1);
  // Cuts inside the first page's 27-byte fixed header.
  truncatedOgg.resize(20);
  Bytes flac;
  putText(flac, "fLaC and more bytes");
  // The codec name matches, but the packet ends before the version, channel and pre-skip fields.
  Bytes opusOnly = oggPage(0, 1, Bytes{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd'});
  struct Case {
    const char* name;
    Bytes bytes;
    const char* why;
  };
  // Hundreds of empty chunks before any format (a sparse file of them stalled start-up).
  Bytes manyChunks;
  putText(manyChunks, "RIFF");
  // "WAVE" plus 300 bare chunk headers of 8 bytes, 2404 in all, so the declared size agrees with
  // the content and only the chunk count is at issue.
  put32(manyChunks, 4 + 8 * 300);
  putText(manyChunks, "WAVE");
  for (int i = 0; i < 300; ++i) {
    putText(manyChunks, "junk");
    put32(manyChunks, 0);
  }
  const Case cases[] = {
      {"many.wav", manyChunks, "WAV file has more than 256 chunks"},
      {"empty.wav", {}, "not a WAV or Ogg file"},
      {"song.flac", flac, "not a WAV or Ogg file"},
      {"nodata.wav", noData, "WAV file has no format chunk"},
      {"cut.ogg", truncatedOgg, "bad Ogg page header"},
      {"short.ogg", opusOnly, "Ogg stream is neither Vorbis nor Opus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    fs::path p = write(c.name, c.bytes);
    EXPECT_FALSE(readAudioClipFile(p, error));
    EXPECT_EQ(error, p.string() + ": " + c.why);
  }
  std::string error;
  EXPECT_FALSE(readAudioClipFile(dir_ / "absent.wav", error));
  EXPECT_EQ(error, (dir_ / "absent.wav").string() + ": cannot open the audio file");
  // Files that are not files: refused at once, never read without end nor waited on.
  fs::create_symlink("/dev/zero", dir_ / "zero.wav");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.wav").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder.wav");
  const std::pair<const char*, const char*> notFiles[] = {
      {"zero.wav", "not a regular file"},
      {"fifo.wav", "not a regular file"},
      {"folder.wav", "a folder, not a file"},
  };
  // The same error string is passed each time and compared whole, so each call must replace the
  // old text and not append to it.
  for (const auto& [name, why] : notFiles) {
    EXPECT_FALSE(readAudioClipFile(dir_ / name, error)) << name;
    EXPECT_EQ(error, (dir_ / name).string() + ": cannot read the audio file: " + why);
  }
}

// A clip name or declared file that leaves the clip folder is refused, as scene and prefab
// names are: the file outside is never read.
TEST_F(AudioTest, ClipNamesOutsideTheFolderAreRefused) {
  // A sibling of the clip folder that really exists, so a refusal cannot be mistaken for a file
  // that was not found.
  const fs::path outside = dir_.parent_path() / (dir_.filename().string() + "-outside.wav");
  std::ofstream(outside, std::ios::binary) << std::string(1, 'x');
  write("inner.wav", wav({}));
  const std::string up = "../" + outside.stem().string();
  struct Row {
    std::string name;
  };
  // With and without extension, through a subfolder, as an absolute path, and with the name of a
  // clip that exists only inside the folder.
  const Row rows[] = {{up}, {up + ".wav"}, {"sub/../" + up}, {outside.string()}, {"../inner"}};
  for (const Row& r : rows) {
    EXPECT_EQ(audio.clip(r.name), nullptr) << r.name;
    EXPECT_EQ(Log::count("audio: clip \"" + r.name + "\" is outside the audio folder"), 1u)
        << r.name;
  }
  EXPECT_FALSE(audio.declareClip("sneaky", 0, fs::path("..") / outside.filename()));
  EXPECT_EQ(audio.clip("sneaky"), nullptr);
  EXPECT_NE(audio.clip("inner"), nullptr) << "a name inside the folder still loads";
  // The fixture removes only its own folder, and this file lies beside it.
  fs::remove(outside);
}

TEST_F(AudioTest, ClipsAreDeclaredOrFoundInTheClipFolder) {
  write("ding.wav", wav({}));
  const AudioClip* ding = audio.clip("ding");
  ASSERT_NE(ding, nullptr);
  EXPECT_DOUBLE_EQ(ding->length, 1.0);
  EXPECT_EQ(ding->name, "ding");
  EXPECT_EQ(audio.clip("ding"), ding) << "read once";
  EXPECT_EQ(audio.clip("ghost"), nullptr);
  // Asked twice on purpose: the log count below shows that a missing clip is reported once, not at
  // each lookup.
  EXPECT_EQ(audio.clip("ghost"), nullptr);
  EXPECT_EQ(Log::count("audio: no clip \"ghost\" (not declared, and no ghost.wav or .ogg in " +
                       dir_.string() + ")"),
            1u);
  // A declaration made after a failed lookup must win over the remembered miss.
  EXPECT_TRUE(audio.declareClip("ghost", 2.5));
  EXPECT_DOUBLE_EQ(audio.clip("ghost")->length, 2.5);
  write("broken.wav", Bytes{'R', 'I', 'F', 'F'});
  EXPECT_FALSE(audio.declareClip("broken", 0, "broken.wav"));
  EXPECT_EQ(audio.clip("broken"), nullptr);
}

TEST_F(AudioTest, ClipBankDeclaresItsClipsFromSceneData) {
  write("theme.wav", wav({}));
  GameObject* o = engine.createObject("Bank");
  // Inactive while the component is added and its list filled, so the bank is first enabled with
  // its clips in place.
  o->setActive(false);
  auto* bank = o->addComponent<AudioClipBank>();
  // One entry with a length, one whose length of 0 is filled from its file's header, and one with
  // neither, which is reported by name.
  bank->clips = {{"click", 0.1f, ""}, {"theme", 0, "theme.wav"}, {"nothing", 0, ""}};
  o->setActive(true);
  ASSERT_NE(audio.clip("click"), nullptr);
  EXPECT_FLOAT_EQ(static_cast<float>(audio.clip("click")->length), 0.1f);
  EXPECT_DOUBLE_EQ(audio.clip("theme")->length, 1.0);
  EXPECT_EQ(Log::count("AudioClipBank on \"Bank\": clip \"nothing\" needs a length or a file"), 1u);
}

// ---- sources ----

TEST_F(AudioTest, IsPlayingEndsOnceTheClipLengthHasPassed) {
  audio.declareClip("jingle", 0.5);
  AudioSource* s = source("Radio", "jingle");
  frames(1);
  s->play();
  EXPECT_TRUE(s->isPlaying());
  // 27 frames, then 3 more below: the clip is still playing at 0.45 s and has ended at 0.5 s.
  runFor(0.45);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.45, 1e-6);
  runFor(0.05);
  EXPECT_FALSE(s->isPlaying());
  // Real time, not game time: a paused game (time scale 0) still hears the clip end.
  engine.setTimeScale(0);
  s->play();
  runFor(0.5);
  EXPECT_FALSE(s->isPlaying());
}

// Starts a source's clip from the fixed physics step, which runs before the audio system's step
// in the same frame.
struct FixedStepPlayer : EngineSystem {
  AudioSource* source = nullptr;
  // Clears the pointer after the first step, so the clip starts once even if a frame holds several
  // fixed steps.
  void fixedStep(double) override {
    if (source) source->play();
    source = nullptr;
  }
};

TEST_F(AudioTest, ASoundStartedEarlierInAFrameCountsFromTheNextFrame) {
  audio.declareClip("thud", 1.0);
  AudioSource* s = source("Crate", "thud");
  engine.addSystem<FixedStepPlayer>().source = s;
  engine.frame(0.025);  // one fixed step
  EXPECT_TRUE(s->isPlaying());
  // The 0.025 s of the frame in which the sound started are not counted; the next frame adds the
  // first 1/60 s.
  EXPECT_EQ(s->time(), 0);
  frames(1);
  EXPECT_NEAR(s->time(), 1.0 / 60, 1e-6);
}

TEST_F(AudioTest, LoopingClipsPlayUntilStoppedAndPlayRestarts) {
  audio.declareClip("engine", 0.25);
  AudioSource* s = source("Car", "engine", true);
  s->play();
  runFor(1.0);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.0, 1e-6) << "four loops of 0.25 s";
  // Changed while the old voice still loops, so the new setting is tested through the play() that
  // follows.
  s->loop = false;
  s->play();  // from the start, no longer looping
  runFor(0.1);
  EXPECT_NEAR(s->time(), 0.1, 1e-6);
  s->stop();
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, OneShotPlaysOverTheClipWithoutInterruptingIt) {
  audio.declareClip("music", 2.0);
  audio.declareClip("coin", 0.2);
  AudioSource* s = source("Player", "music");
  s->volume = 0.5f;
  s->play();
  runFor(0.5);
  s->playOneShot("coin", 0.5f);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(audio.playingCount(), 2u);
  // Longer than the 0.2 s one-shot and far shorter than the 2 s clip, so only the one-shot ends.
  runFor(0.3);
  EXPECT_EQ(audio.playingCount(), 1u) << "the one-shot ended";
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.8, 1e-6) << "the clip went on from where it was";
  ASSERT_EQ(audio.plays().size(), 2u);
  const AudioPlay& coin = audio.plays()[1];
  EXPECT_EQ(coin.clip, "coin");
  EXPECT_EQ(coin.source, "Player");
  EXPECT_TRUE(coin.oneShot);
  // The one-shot's own volume times the source's: 0.5 * 0.5.
  EXPECT_FLOAT_EQ(coin.volume, 0.25f);
  EXPECT_NEAR(coin.realTime - audio.plays()[0].realTime, 0.5, 1e-6);
  s->playOneShot("coin");
  s->stop();  // stops the clip and its one-shots
  EXPECT_EQ(audio.playingCount(), 0u);
}

TEST_F(AudioTest, ABurstOfOneShotsEndsAndStopsEachVoiceExactlyOnce) {
  // Clicks of three lengths from one source, with frames between some of them, so that the
  // source's list holds ended and playing voices when it is pruned and when it is stopped.
  audio.declareClip("tick", 1.0 / 60);
  audio.declareClip("tock", 0.1);
  audio.declareClip("hum", 10);
  AudioSource* s = source("Clock", "hum", true);
  s->play();
  std::vector<VoiceId> longOnes;
  for (int i = 0; i < 300; ++i) {
    s->playOneShot(i % 3 == 0 ? "tock" : "tick");
    if (i % 50 == 0) {
      s->playOneShot("hum");
      // The test takes the voice id from the backend's latest call, which must be the Start just
      // made by playOneShot.
      longOnes.push_back(audio.headless()->calls().back().voice);
    }
    if (i % 7 == 0) runFor(1.0 / 60);
  }
  // Twelve frames outlast the 0.1 s "tock". The whole run takes 55 frames, under a second, so no
  // 10 s "hum" ends by itself.
  runFor(0.2);
  EXPECT_EQ(audio.playingCount(), 1u + longOnes.size()) << "the clip and the long one-shots";
  for (VoiceId v : longOnes) EXPECT_TRUE(audio.voicePlaying(v));
  s->stop();
  EXPECT_EQ(audio.playingCount(), 0u);
  for (VoiceId v : longOnes) EXPECT_FALSE(audio.voicePlaying(v));
  // Every voice the backend started it was told to stop once, whether it ended or was stopped.
  std::map<VoiceId, int> starts, stops;
  for (const auto& c : audio.headless()->calls()) {
    if (c.kind == HeadlessAudioBackend::CallKind::Start) ++starts[c.voice];
    if (c.kind == HeadlessAudioBackend::CallKind::Stop) ++stops[c.voice];
  }
  // One looping clip, 300 clicks and the long one-shots at i = 0, 50, ... 250, 307 in all. The
  // count needs the backend's bounded record to still hold every call.
  EXPECT_EQ(starts.size(), 1u + 300u + longOnes.size());
  for (const auto& [v, n] : starts) {
    EXPECT_EQ(n, 1);
    // operator[] gives 0 for a voice that has no Stop, so a voice left running fails here too.
    EXPECT_EQ(stops[v], 1) << "voice " << v;
  }
}

TEST_F(AudioTest, VoicesStoppedInAnyOrderLeaveTheOthersFindable) {
  // Stopping voices out of order reshuffles the id index; the rest must stay reachable.
  audio.declareClip("loop", 1);
  std::vector<VoiceId> ids;
  for (int i = 0; i < 500; ++i)
    ids.push_back(audio.startVoice(*audio.clip("loop"), nullptr, 1, true, false));
  std::vector<bool> stopped(ids.size(), false);
  // k skips every third value (0, 1, 3, 4, 6, ...). 7919 shares no factor with 500, so each k
  // picks a different voice: 0, 419, 257, 176, and so on. That stops 334 voices and leaves 166.
  for (std::size_t k = 0; k < ids.size(); k += 1 + k % 3) {
    const std::size_t i = (k * 7919) % ids.size();
    audio.stopVoice(ids[i]);
    stopped[i] = true;
  }
  runFor(1.0 / 60);  // squeezes the gaps out
  std::size_t left = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(audio.voicePlaying(ids[i]), !stopped[i]) << i;
    left += !stopped[i];
  }
  EXPECT_EQ(audio.playingCount(), left);
  // Goes over all ids again, so stopping a voice that was stopped before must do no harm.
  for (std::size_t i = 0; i < ids.size(); ++i) audio.stopVoice(ids[i]);
  EXPECT_EQ(audio.playingCount(), 0u);
}

TEST_F(AudioTest, ThePlayLogAndTheBackendRecordWhatHappened) {
  audio.declareClip("door", 0.1);
  AudioSource* s = source("House/Door", "door");
  s->play();
  s->setVolume(0.3f);
  runFor(0.2);
  audio.playOneShot("door");
  HeadlessAudioBackend* b = audio.headless();
  ASSERT_NE(b, nullptr);
  using K = HeadlessAudioBackend::CallKind;
  std::vector<K> kinds;
  for (const auto& c : b->calls()) kinds.push_back(c.kind);
  // The Stop comes from the 0.1 s clip running out during runFor(0.2); no one called stop(). The
  // list is exact, so any extra backend call fails the test.
  EXPECT_EQ(kinds, (std::vector<K>{K::Start, K::Volume, K::Stop, K::Start}));
  EXPECT_EQ(b->calls()[0].clip, "door");
  EXPECT_FLOAT_EQ(b->calls()[1].volume, 0.3f);
  EXPECT_EQ(audio.countPlays("door"), 2u);
  EXPECT_EQ(audio.plays()[1].source, "") << "a sound without a source";
  AudioSource* missing = source("Mute", "nope");
  missing->play();
  EXPECT_FALSE(missing->isPlaying());
  EXPECT_EQ(audio.countPlays("nope"), 0u);
}

TEST_F(AudioTest, PlayOnCreatePlaysAtTheFirstEnableAndDisablingStops) {
  audio.declareClip("birds", 5);
  GameObject* o = engine.createObject("Garden");
  // Keeps the component from being enabled before its clip and playOnCreate are set.
  o->setActive(false);
  auto* s = o->addComponent<AudioSource>();
  s->clip = "birds";
  s->playOnCreate = true;
  EXPECT_EQ(audio.countPlays("birds"), 0u);
  o->setActive(true);
  EXPECT_TRUE(s->isPlaying());
  o->setActive(false);
  EXPECT_FALSE(s->isPlaying());
  o->setActive(true);
  EXPECT_EQ(audio.countPlays("birds"), 1u) << "only the first enable plays";
}

TEST_F(AudioTest, ListenerVolumeIsClampedAndPausingHoldsTheTimeline) {
  struct Case {
    float set, expected;
  };
  // NaN fails every ordered comparison, so it can slip through a plain min/max clamp; here it must
  // come out as 0. The last row leaves the volume at 1.
  const Case cases[] = {
      {0.4f, 0.4f}, {1.7f, 1}, {-2, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {1, 1}};
  for (const Case& c : cases) {
    audio.setListenerVolume(c.set);
    EXPECT_EQ(audio.listenerVolume(), c.expected) << c.set;
    EXPECT_EQ(audio.headless()->calls().back().volume, c.expected);
  }
  audio.declareClip("wind", 0.5);
  AudioSource* s = source("Sky", "wind");
  s->play();
  audio.setPaused(true);
  // Twice the clip's length passes while paused and none of it counts, so the clip needs its full
  // 0.5 s after resuming.
  runFor(1);
  EXPECT_TRUE(s->isPlaying());
  audio.setPaused(false);
  runFor(0.5);
  EXPECT_FALSE(s->isPlaying());
}

// A long run's record stays bounded: the newest calls, in order.
TEST(HeadlessAudio, KeepsOnlyTheNewestCalls) {
  HeadlessAudioBackend b;
  // Ids run from 1 to total, so the oldest one kept is total - kKeptCalls + 1. If 4 calls were
  // kept, total would be 13 and ids 10 to 13 would remain.
  const std::size_t total = 2 * HeadlessAudioBackend::kKeptCalls + 5;
  for (std::size_t i = 1; i <= total; ++i) b.stop(static_cast<VoiceId>(i));
  ASSERT_EQ(b.calls().size(), HeadlessAudioBackend::kKeptCalls);
  EXPECT_EQ(b.calls().front().voice, total - HeadlessAudioBackend::kKeptCalls + 1);
  EXPECT_EQ(b.calls().back().voice, total);
  b.clear();
  EXPECT_TRUE(b.calls().empty());
}

TEST_F(AudioTest, ReplacingTheBackendStopsWhatPlaysOnTheOldOne) {
  audio.declareClip("hum", 3);
  AudioSource* s = source("Fridge", "hum", true);
  s->play();
  auto fresh = std::make_unique<HeadlessAudioBackend>();
  // Fetched and read before setBackend replaces this backend; the pointer must not be used after
  // that call.
  HeadlessAudioBackend* old = audio.headless();
  EXPECT_EQ(old->calls().back().kind, HeadlessAudioBackend::CallKind::Start);
  audio.setBackend(std::move(fresh));
  EXPECT_FALSE(s->isPlaying());
  // The new backend is told the listener volume and nothing else: the looping clip is not started
  // again on it.
  ASSERT_EQ(audio.headless()->calls().size(), 1u);
  EXPECT_EQ(audio.headless()->calls()[0].kind, HeadlessAudioBackend::CallKind::ListenerVolume);
}

}  // namespace
}  // namespace elimia::test
