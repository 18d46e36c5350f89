// One-shot bursts: N clicks started in one frame from one AudioSource, beside the way voices
// were kept before (an ordered map of voices, and a scan of the source's one-shots on every
// start), which made a burst cost quadratic time. Both sides record what played and tell the
// headless backend, so they do the same work apart from the voice bookkeeping.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace {

using namespace elimia;

struct AudioWorld {
  Engine engine;
  AudioSystem& audio;
  AudioSource* source;
  AudioWorld() : audio(AudioSystem::get()) {
    Log::setEcho(false);
    audio.declareClip("click", 0.05);
    source = engine.createObject("Ui")->addComponent<AudioSource>();
  }
};

void setPerClick(benchmark::State& state, std::size_t clicks) {
  state.counters["per_click"] =
      benchmark::Counter(static_cast<double>(state.iterations() * clicks),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A burst of N clicks, then the source stops them all and a frame passes (so that every round
// starts alike).
void BM_OneShotBurst(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  AudioWorld w;
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) w.source->playOneShot("click");
    w.source->stop();
    w.engine.frame(1.0 / 60);
    w.audio.headless()->clear();
  }
  setPerClick(state, n);
}

// Baseline: the former bookkeeping, with the same backend calls and play log.
class FormerVoices {
 public:
  explicit FormerVoices(AudioSystem& a) : audio_(a) {}
  VoiceId start(const AudioClip& c, const AudioSource* source, float volume) {
    const Engine& e = Engine::current();
    VoiceId id = next_++;
    voices_[id] = {&c, 0.0, false, e.time().frameCount};
    audio_.backend().start(id, c, volume, false);
    plays_.push_back({c.name, source ? source->object().path() : std::string(), e.time().realTime,
                      e.time().time, true, false, volume});
    while (plays_.size() > AudioSystem::kPlayLogSize) plays_.pop_front();
    return id;
  }
  void stop(VoiceId v) {
    if (voices_.erase(v)) audio_.backend().stop(v);
  }
  bool playing(VoiceId v) const { return voices_.count(v) != 0; }
  // AudioSource::playOneShot as it was: prune the ended one-shots first, every time.
  void playOneShot(const AudioSource& s, std::vector<VoiceId>& oneShots, const AudioClip& c) {
    std::erase_if(oneShots, [&](VoiceId v) { return !playing(v); });
    oneShots.push_back(start(c, &s, 1));
  }

 private:
  struct Voice {
    const AudioClip* clip;
    double elapsed;
    bool loop;
    std::uint64_t startFrame;
  };
  AudioSystem& audio_;
  std::map<VoiceId, Voice> voices_;
  VoiceId next_ = 1;
  std::deque<AudioPlay> plays_;
};

void BM_OneShotBurstFormerWay(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  AudioWorld w;
  FormerVoices former(w.audio);
  const AudioClip& click = *w.audio.clip("click");
  std::vector<VoiceId> oneShots;
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) former.playOneShot(*w.source, oneShots, click);
    for (VoiceId v : oneShots) former.stop(v);
    oneShots.clear();
    w.engine.frame(1.0 / 60);
    w.audio.headless()->clear();
  }
  setPerClick(state, n);
}

}  // namespace

BENCHMARK(BM_OneShotBurst)->ArgName("clicks")->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_OneShotBurstFormerWay)->ArgName("clicks")->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
