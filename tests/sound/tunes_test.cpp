// The five PC-speaker tunes on the virtual PC: every note and its length as the speaker's tone
// changes show them, the two-frame gap, the loop, the key check between notes, indices outside
// 0-4, play_note and wait_frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "common/run.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "sound/tunes.h"

namespace {

// The tunes as frequency/length lists.
const char* const tune_texts[5] = {
    "784/4, 1047/4, 1319/4, 1175/4, 1319/4, 1047/12, 784/4, 880/4, 1047/4, 988/4, 880/4, "
    "784/12, 784/4, 1175/4, 1175/4, 1175/4, 1319/4, 1397/4, 1319/4, 1175/4, 1047/4, 988/4, "
    "880/4, 988/4, 1175/4, 1047/12",
    "1568/4, 1319/4, 1568/4, 1319/4, 1319/4, 1397/4, 1568/8, 1397/4, 1175/4, 1397/4, 1760/4, "
    "1568/4, 1397/4, 1319/8, 1760/4, 1397/4, 1760/4, 1397/4, 1760/4, 1976/4, 2093/8, 2093/8, "
    "1319/4, 1568/4, 1397/4, 1175/4, 1047/8",
    "1047/4, 1175/4, 1319/4, 1047/4, 1047/4, 1175/4, 1319/4, 1047/4, 1319/4, 1397/4, 1568/8, "
    "1319/4, 1397/4, 1568/8, 1568/2, 1760/2, 1568/2, 1397/2, 1319/4, 1047/4, 1568/2, 1760/2, "
    "1568/2, 1397/2, 1319/4, 1047/4, 1175/4, 784/4, 1047/8, 1175/4, 784/4, 1047/8",
    "784/2, 1047/6, 784/2, 1319/6, 1319/2, 1175/2, 1319/2, 1397/2, 1175/2, 1047/8, 1175/2, "
    "1175/2, 784/2, 784/2, 1319/2, 1319/2, 1047/4, 1175/2, 1175/2, 784/2, 784/2, 1175/6, "
    "1319/2, 1047/6, 1047/2, 1319/8, 1175/2, 1047/2, 988/2, 1047/2, 1175/6, 1319/2, 1047/6, "
    "1319/2, 1175/8, 1175/2, 1047/2, 988/2, 1175/2, 1047/4",
    "1568/4, 1568/4, 1568/6, 1760/2, 1568/4, 1397/4, 1319/8, 1760/4, 1760/4, 1760/6, 2093/2, "
    "1976/4, 1760/4, 1568/8, 2093/4, 2093/4, 2093/6, 1319/2, 1397/4, 1568/4, 1760/8, 1976/2, "
    "1760/2, 1568/2, 1397/2, 1319/4, 1568/4, 1568/4, 1568/4, 2093/8",
};
const size_t tune_lengths[5] = {26, 27, 32, 40, 30};

struct Note {
  long long hz;
  long long frames;  // 2 x length
  bool operator==(const Note&) const = default;
};

// The tone the speaker gives for a frequency: timer channel 2 counts 1193181 / hz input ticks a
// period, and the trace names the frequency of that period.
long long sounded_hz(long long hz) {
  const long long divisor = 1193181 / hz;
  return (kbpc::kPitHz + divisor / 2) / divisor;
}

std::vector<Note> parse_tune(const std::string& text) {
  std::vector<Note> notes;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    const size_t slash = item.find('/');
    notes.push_back(
        {sounded_hz(std::stoll(item.substr(0, slash))), 2 * std::stoll(item.substr(slash + 1))});
  }
  return notes;
}

struct Tone {
  uint64_t frame;
  long long hz;
};

// A run on the tests' runner with a key typed at the start of one frame; one that hangs stops.
class TuneRecorder {
 public:
  explicit TuneRecorder(kbpc::Machine& m) : runner_(m) {
    runner_.stop_at(200000, 99);
    runner_.on_frame_hook = [this, &m](uint64_t frame) {
      last_frame_ticks = m.now_ticks();
      if (key_at_frame != 0 && frame == key_at_frame) m.type_key('k', 0x25);
    };
  }
  uint64_t key_at_frame = 0;     // a key is typed at the start of this frame (0: never)
  int64_t last_frame_ticks = 0;  // clock at the latest retrace start

  // The tones so far with their frames.
  std::vector<Tone> tones() const {
    std::vector<Tone> out;
    for (const auto& t : runner_.result().of<kbpc::ToneEvent>())
      out.push_back({t.frame, t.event.hz});
    return out;
  }

 private:
  kbtest::Runner runner_;
};

// The notes heard: each tone up to the speaker going off, and the silence after it.
struct Heard {
  std::vector<Note> notes;
  std::vector<long long> gaps;
};
Heard heard(const std::vector<Tone>& tones, uint64_t end) {
  Heard h;
  for (size_t i = 0; i < tones.size(); ++i) {
    const uint64_t next = i + 1 < tones.size() ? tones[i + 1].frame : end;
    if (tones[i].hz != 0) {
      h.notes.push_back({tones[i].hz, static_cast<long long>(next - tones[i].frame)});
    } else if (i > 0) {
      h.gaps.push_back(static_cast<long long>(next - tones[i].frame));
    }
  }
  return h;
}

TEST(Tunes, EachTunePlaysItsNotesWithGapsAndLoopsUntilAKeyWaits) {
  for (int index = 0; index < 5; ++index) {
    SCOPED_TRACE("tune " + std::to_string(index));
    const std::vector<Note> notes = parse_tune(tune_texts[index]);
    ASSERT_EQ(notes.size(), tune_lengths[index]);
    long long loop = 0;
    for (const Note& n : notes) loop += n.frames + 2;

    kbpc::Machine machine(kbpc::MachineConfig{});
    TuneRecorder host(machine);
    uint64_t start = 0, end = 0;
    bool key_left = false;
    uint8_t key = 0;
    int64_t after_retrace_start = 0;
    machine.run([&] {
      wait_frames(1);
      start = machine.frame_count();
      // The key comes while the first note of the second round sounds.
      host.key_at_frame = start + loop + 1;
      play_tune(index);
      end = machine.frame_count();
      after_retrace_start = machine.now_ticks() - host.last_frame_ticks;
      key_left = key_waiting();
      key = key_read();
      return 0;
    });
    std::vector<Note> expected = notes;
    expected.push_back(notes.front());
    const Heard h = heard(host.tones(), end);
    EXPECT_EQ(h.notes, expected);
    EXPECT_EQ(h.gaps, std::vector<long long>(expected.size(), 2));
    EXPECT_EQ(host.tones().front().frame, start);
    // The key is noticed at the end of the note playing, after its gap.
    EXPECT_EQ(static_cast<long long>(end - start), loop + notes.front().frames + 2);
    EXPECT_EQ(host.tones().back().hz, 0) << "the speaker is off";
    EXPECT_GT(after_retrace_start, 0) << "returns at the end of a retrace, not at its start";
    EXPECT_TRUE(key_left) << "the key is not read";
    EXPECT_EQ(key, 'k');
  }
}

TEST(Tunes, KeyAlreadyWaitingOrIndexOutsideReturnsAtOnce) {
  struct Case {
    int index;
    bool key_waiting;
  };
  for (const Case& c : {Case{0, true}, Case{3, true}, Case{-1, false}, Case{5, false},
                        Case{100, false}, Case{5, true}}) {
    SCOPED_TRACE("index " + std::to_string(c.index));
    kbpc::Machine machine(kbpc::MachineConfig{});
    TuneRecorder host(machine);
    uint64_t start = 0, end = 0;
    bool still_waiting = false;
    machine.run([&] {
      wait_frames(1);
      if (c.key_waiting) machine.type_key('z', 0x2C);
      start = machine.frame_count();
      play_tune(c.index);
      end = machine.frame_count();
      still_waiting = key_waiting();
      return 0;
    });
    EXPECT_TRUE(host.tones().empty());
    EXPECT_EQ(end, start);
    EXPECT_EQ(still_waiting, c.key_waiting);
  }
}

TEST(Tunes, PlayNoteSoundsTwiceItsLengthThenTwoSilentFrames) {
  struct Case {
    int hz;
    int length;
    long long sounding;  // frames the tone is heard (0: not at all)
    long long total;
  };
  for (const Case& c :
       {Case{440, 3, 6, 8}, Case{1000, 1, 2, 4}, Case{2093, 12, 24, 26}, Case{440, 0, 0, 2},
        Case{440, -3, 0, 2}, Case{18, 2, 0, 6}, Case{19, 2, 4, 6}}) {
    SCOPED_TRACE(std::to_string(c.hz) + " Hz, length " + std::to_string(c.length));
    kbpc::Machine machine(kbpc::MachineConfig{});
    TuneRecorder host(machine);
    uint64_t start = 0, end = 0;
    machine.run([&] {
      wait_frames(1);
      start = machine.frame_count();
      play_note(c.hz, c.length);
      end = machine.frame_count();
      return 0;
    });
    EXPECT_EQ(static_cast<long long>(end - start), c.total);
    if (c.sounding == 0) {
      EXPECT_TRUE(host.tones().empty());
    } else {
      ASSERT_EQ(host.tones().size(), 2u);
      EXPECT_EQ(host.tones()[0].hz, sounded_hz(c.hz));
      EXPECT_EQ(host.tones()[0].frame, start);
      EXPECT_EQ(static_cast<long long>(host.tones()[1].frame - host.tones()[0].frame), c.sounding);
      EXPECT_EQ(host.tones()[1].hz, 0);
    }
  }
}

TEST(Tunes, WaitFramesEndsAtTheEndOfTheNthRetrace) {
  for (int n : {0, 1, 2, 7, 254}) {
    kbpc::Machine machine(kbpc::MachineConfig{});
    TuneRecorder host(machine);
    uint64_t start = 0, end = 0;
    int64_t start_ticks = 0, after_retrace_start = 0;
    machine.run([&] {
      wait_frames(1);
      start = machine.frame_count();
      start_ticks = machine.now_ticks();
      wait_frames(n);
      end = machine.frame_count();
      after_retrace_start = machine.now_ticks() - host.last_frame_ticks;
      if (n == 0) {
        EXPECT_EQ(machine.now_ticks(), start_ticks) << "no wait at all";
      }
      return 0;
    });
    EXPECT_EQ(end - start, static_cast<uint64_t>(n)) << n;
    EXPECT_GT(after_retrace_start, 0) << n;
  }
}

}  // namespace
