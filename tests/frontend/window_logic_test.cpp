#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "frontend/window_logic.h"

namespace kbfront {
namespace {

TEST(Letterbox, PictureIsTheLargestCentred4By3) {
  struct Case {
    int w, h;
    Rect r;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},        // exactly 4:3
      {1920, 1080, {240, 0, 1440, 1080}},  // wide: bars left and right
      {800, 1000, {0, 200, 800, 600}},     // tall: bars above and below
      {321, 240, {0, 0, 320, 240}},        // one column too many: rounding keeps it inside
      {1, 1, {0, 0, 1, 0}},
      {0, 600, {}},
  };
  for (const Case& c : cases) {
    Rect r = letterbox_4_3(c.w, c.h);
    EXPECT_EQ(r, c.r) << c.w << "x" << c.h;
    EXPECT_LE(r.x + r.w, c.w);
    EXPECT_LE(r.y + r.h, c.h);
  }
}

TEST(Pacer, SleepsWhileTheVirtualClockIsAhead) {
  Pacer p;
  constexpr int64_t ms = 1'000'000;
  EXPECT_EQ(p.sleep_ns(0, 5000 * ms), 0);              // the first call joins the clocks
  EXPECT_EQ(p.sleep_ns(16 * ms, 5001 * ms), 15 * ms);  // 16 ms of program time after 1 ms
  EXPECT_EQ(p.sleep_ns(32 * ms, 5032 * ms), 0);        // exactly on time
  EXPECT_EQ(p.sleep_ns(48 * ms, 5060 * ms), 0);        // a little late: no sleep, no catching up
  EXPECT_EQ(p.sleep_ns(64 * ms, 5061 * ms), 3 * ms);   // ...and the plan still holds
  EXPECT_EQ(p.resyncs(), 0);
}

TEST(Pacer, AStallJoinsTheClocksAgainInsteadOfRacing) {
  Pacer p;
  constexpr int64_t ms = 1'000'000;
  p.sleep_ns(0, 0);
  EXPECT_EQ(p.sleep_ns(16 * ms, 2000 * ms), 0);  // two seconds stalled
  EXPECT_EQ(p.resyncs(), 1);
  EXPECT_EQ(p.sleep_ns(32 * ms, 2001 * ms), 15 * ms);  // paced from the stall on
  // A virtual leap far ahead does not put the window to sleep for long either.
  EXPECT_EQ(p.sleep_ns(100000 * ms, 2002 * ms), 0);
  EXPECT_EQ(p.resyncs(), 2);
}

TEST(AudioQueue, LatencyStaysUnderFiftyMilliseconds) {
  AudioQueuePolicy policy(44100);
  EXPECT_EQ(policy.prefill(), 661);
  EXPECT_EQ(policy.cap(), 1543);
  struct Case {
    int queued, incoming;
    AudioPlan plan;
  };
  const Case cases[] = {
      {0, 735, {661, 0}},     // ran dry: lead silence first
      {500, 735, {0, 0}},     // normal
      {1000, 735, {0, 192}},  // too full: the oldest new samples go
      {2000, 735, {0, 735}},  // far too full: the whole block goes
      {0, 1500, {43, 0}},     // big block after a dry queue: less lead
      {0, 2000, {0, 457}},
  };
  for (const Case& c : cases) {
    AudioPlan p = policy.plan(c.queued, c.incoming);
    EXPECT_EQ(p.silence_before, c.plan.silence_before) << c.queued << "+" << c.incoming;
    EXPECT_EQ(p.skip, c.plan.skip) << c.queued << "+" << c.incoming;
    // Whatever happens, the queue stays at or below its cap.
    int added = p.silence_before + c.incoming - p.skip;
    EXPECT_LE(c.queued + added, std::max(c.queued, policy.cap()));
  }
}

TEST(Borders, CoverTheWindowAroundThePictureExactlyOnce) {
  const int sizes[][2] = {{960, 720}, {1920, 1080}, {800, 1000}, {1001, 751}, {5, 3}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    const Rect picture = letterbox_4_3(w, h);
    Rect borders[4];
    const int n = border_rects(w, h, picture, borders);
    std::vector<int> cover(static_cast<size_t>(w) * h, 0);
    auto paint = [&](const Rect& r) {
      ASSERT_GT(r.w, 0);
      ASSERT_GT(r.h, 0);
      for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) ++cover[static_cast<size_t>(y) * w + x];
      }
    };
    paint(picture);
    for (int i = 0; i < n; ++i) paint(borders[i]);
    for (int c : cover) ASSERT_EQ(c, 1) << w << "x" << h;
  }
}

// Every target pixel of the scaled picture shows the source pixel under its centre, for the
// whole factors (done with vector code) and for odd sizes; pixels outside the rectangle stay.
TEST(FrameScaler, EachTargetPixelShowsTheSourcePixelUnderItsCentre) {
  struct Case {
    int src_w, src_h;
    Rect to;
    int pitch, rows;
  };
  const Case cases[] = {
      {320, 240, {0, 0, 960, 720}, 960, 720},      // 3x
      {320, 240, {240, 0, 1280, 960}, 1760, 960},  // 4x with bars on both sides
      {320, 240, {10, 5, 640, 480}, 700, 500},     // 2x inside a bigger buffer
      {320, 240, {0, 0, 320, 240}, 320, 240},      // 1x
      {322, 200, {3, 0, 966, 600}, 970, 600},      // 3x, a width not a multiple of 4
      {720, 400, {0, 0, 960, 720}, 960, 720},      // text mode into a 4:3 window
      {320, 240, {7, 11, 1001, 751}, 1010, 770},   // an odd window size
      {320, 240, {0, 0, 213, 160}, 213, 160},      // smaller than the frame
  };
  for (const Case& c : cases) {
    std::mt19937 random(static_cast<unsigned>(c.src_w * 7 + c.to.w));
    std::vector<uint32_t> src(static_cast<size_t>(c.src_w) * c.src_h);
    for (uint32_t& p : src) p = random() & 0xFFFFFF;
    constexpr uint32_t kUntouched = 0xDEADBEEF;
    std::vector<uint32_t> dst(static_cast<size_t>(c.pitch) * c.rows, kUntouched);
    FrameScaler scaler;
    for (int pass = 0; pass < 2; ++pass) {  // the second pass reuses the column map
      scaler.scale(src.data(), c.src_w, c.src_h, dst.data(), c.pitch, c.to);
      for (int y = 0; y < c.rows; ++y) {
        for (int x = 0; x < c.pitch; ++x) {
          const bool inside = x >= c.to.x && x < c.to.x + c.to.w && y >= c.to.y &&
                              y < c.to.y + c.to.h;
          uint32_t want = kUntouched;
          if (inside) {
            // The centre of target pixel i is at (i + 0.5) / scale in the source.
            const int sx = static_cast<int>((2 * (x - c.to.x) + 1) * int64_t{c.src_w} /
                                            (2 * c.to.w));
            const int sy = static_cast<int>((2 * (y - c.to.y) + 1) * int64_t{c.src_h} /
                                            (2 * c.to.h));
            want = src[static_cast<size_t>(sy) * c.src_w + sx];
          }
          ASSERT_EQ(dst[static_cast<size_t>(y) * c.pitch + x], want)
              << c.src_w << "x" << c.src_h << " to " << c.to.w << "x" << c.to.h << " at " << x
              << "," << y;
        }
      }
    }
  }
}

// Drawing only some source rows draws exactly the target rows that show them, as the whole
// scale would, says which, and leaves every other pixel alone.
TEST(FrameScaler, ChangedRowsAloneAreDrawnAsTheWholeScaleDrawsThem) {
  struct Case {
    int src_w, src_h;
    Rect to;
    int first, end;
  };
  const Case cases[] = {
      {320, 240, {0, 0, 960, 720}, 100, 101},  // one row at 3x: three target rows
      {720, 400, {0, 0, 960, 720}, 384, 400},  // the cursor's cell row in text mode
      {320, 240, {7, 11, 1001, 751}, 0, 240},  // everything, odd size
      {320, 240, {0, 0, 960, 720}, 239, 240},  // the last row
  };
  for (const Case& c : cases) {
    std::mt19937 random(static_cast<unsigned>(c.first * 31 + c.src_w));
    std::vector<uint32_t> src(static_cast<size_t>(c.src_w) * c.src_h);
    for (uint32_t& p : src) p = random() & 0xFFFFFF;
    const int pitch = c.to.x + c.to.w, rows = c.to.y + c.to.h;
    std::vector<uint32_t> whole(static_cast<size_t>(pitch) * rows, 1), part(whole);
    FrameScaler a, b;
    a.scale(src.data(), c.src_w, c.src_h, whole.data(), pitch, c.to);
    const Rect drawn = b.scale(src.data(), c.src_w, c.src_h, part.data(), pitch, c.to, c.first,
                               c.end);
    EXPECT_EQ(drawn.x, c.to.x);
    EXPECT_EQ(drawn.w, c.to.w);
    for (int y = 0; y < rows; ++y) {
      const int sy = static_cast<int>((2 * (y - c.to.y) + 1) * int64_t{c.src_h} / (2 * c.to.h));
      const bool shown = y >= c.to.y && y < c.to.y + c.to.h && sy >= c.first && sy < c.end;
      ASSERT_EQ(shown, y >= drawn.y && y < drawn.y + drawn.h) << "row " << y;
      for (int x = 0; x < pitch; ++x) {
        const size_t i = static_cast<size_t>(y) * pitch + x;
        ASSERT_EQ(part[i], shown ? whole[i] : 1u) << x << "," << y;
      }
    }
  }
}

TEST(ChangedRows, SpanFromTheFirstToTheLastRowThatDiffers) {
  const int w = 5, h = 6;
  std::vector<uint32_t> a(w * h, 7);
  struct Case {
    std::vector<int> changed;  // pixel indices changed in b
    RowSpan span;
  };
  const Case cases[] = {
      {{}, {0, 0}},
      {{0}, {0, 1}},
      {{w * h - 1}, {h - 1, h}},
      {{2 * w + 3, 4 * w}, {2, 5}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> b = a;
    for (int i : c.changed) b[i] = 8;
    const RowSpan s = changed_rows(a.data(), b.data(), w, h);
    EXPECT_EQ(s.first, c.span.first);
    EXPECT_EQ(s.end, c.span.end);
  }
}

TEST(AudioQueue, ADeviceBufferIsAddedToTheQueuesLeadAndCap) {
  AudioQueuePolicy policy(44100, 1024);
  EXPECT_EQ(policy.prefill(), 661 + 1024);
  EXPECT_EQ(policy.cap(), 1543 + 2 * 1024);
}

// A model of the device behind the queue: while awake it takes a buffer of samples at a time
// at its real rate from the queue (silence when the queue runs short); asleep it takes none and
// its queue is emptied.
class ModelDevice {
 public:
  static constexpr int kBuffer = 1024;

  void apply(const AudioQueue::Step& step, const int16_t* block) {
    if (step.sleep) {
      for (int16_t s : queue_) EXPECT_EQ(s, 0) << "sound dropped at sleep";
      queue_.clear();
      awake_ = false;
      ++sleeps;
      return;
    }
    queue_.insert(queue_.end(), step.silence_before, int16_t{0});
    queue_.insert(queue_.end(), block + step.from, block + step.from + step.count);
    if (step.wake) {
      EXPECT_FALSE(awake_);
      awake_ = true;
      clock_ = kBuffer;  // a woken device takes its first buffer at once
      ++wakes;
    }
  }
  // The wall clock moves on by `samples` sample times.
  void run(int samples) {
    if (!awake_) return;
    while (clock_ >= kBuffer) {
      clock_ -= kBuffer;
      for (int i = 0; i < kBuffer; ++i) {
        if (queue_.empty()) {
          played.push_back(0);
          ++short_samples;
        } else {
          played.push_back(queue_.front());
          queue_.pop_front();
        }
      }
    }
    clock_ += samples;
  }
  int queued() const { return static_cast<int>(queue_.size()); }

  std::vector<int16_t> played;
  int short_samples = 0;  // silence played because the queue had run dry
  int wakes = 0, sleeps = 0;

 private:
  std::deque<int16_t> queue_;
  bool awake_ = false;
  int clock_ = 0;
};

// (sample index in the machine's stream, value) of every sample that is not silence.
std::vector<std::pair<int64_t, int16_t>> sounds_of(const std::vector<int16_t>& stream) {
  std::vector<std::pair<int64_t, int16_t>> out;
  for (size_t i = 0; i < stream.size(); ++i) {
    if (stream[i] != 0) out.emplace_back(static_cast<int64_t>(i), stream[i]);
  }
  return out;
}

TEST(AudioQueue, ATuneAfterLongSilenceStartsInItsFrameAndPlaysWhole) {
  // 70 frames a second of 630 samples. Three seconds of silence, a tune of three notes with
  // short rests, two seconds of silence, a second tune starting mid-frame, silence again.
  constexpr int kFrame = 630;
  std::vector<int16_t> machine;
  auto silence = [&](int n) { machine.insert(machine.end(), n, int16_t{0}); };
  auto note = [&](int n, int period) {
    for (int i = 0; i < n; ++i)
      machine.push_back(static_cast<int16_t>((i / period) % 2 ? 3000 : -3000));
  };
  silence(3 * 44100);
  const int64_t first_tune = static_cast<int64_t>(machine.size());
  note(4410, 40);
  silence(2205);  // a 50 ms rest inside the tune
  note(4410, 50);
  silence(441);
  note(8820, 30);
  silence(2 * 44100 + 123);
  const int64_t second_tune = static_cast<int64_t>(machine.size());
  note(13000, 45);
  silence(2 * 44100);
  machine.resize((machine.size() / kFrame + 1) * kFrame, 0);

  AudioQueue queue(44100, ModelDevice::kBuffer);
  ModelDevice device;
  std::vector<int64_t> queued_at;  // machine index of each sample handed to the device
  for (size_t start = 0; start < machine.size(); start += kFrame) {
    const int16_t* block = machine.data() + start;
    const AudioQueue::Step step = queue.push(block, kFrame, device.queued());
    device.apply(step, block);
    for (int i = 0; i < step.count; ++i)
      queued_at.push_back(static_cast<int64_t>(start) + step.from + i);
    for (int64_t due : {first_tune, second_tune}) {
      if (due >= static_cast<int64_t>(start) && due < static_cast<int64_t>(start + kFrame)) {
        // The frame that made the tune's first sample hands it to the device, waking it.
        EXPECT_TRUE(step.wake) << "at sample " << due;
        EXPECT_LE(start + step.from, static_cast<size_t>(due));
        EXPECT_GT(start + step.from + step.count, static_cast<size_t>(due));
      }
    }
    device.run(kFrame);
  }
  EXPECT_EQ(device.wakes, 2);
  EXPECT_EQ(device.sleeps, 2) << "the device sleeps through both long silences";
  EXPECT_EQ(device.short_samples, 0) << "the queue never ran dry while the device played";

  // Every sound sample reaches the device once, in order; handed over in machine order.
  EXPECT_TRUE(std::is_sorted(queued_at.begin(), queued_at.end()));
  EXPECT_EQ(std::adjacent_find(queued_at.begin(), queued_at.end()), queued_at.end()) << "a repeat";
  const auto made = sounds_of(machine);
  const auto heard = sounds_of(device.played);
  ASSERT_EQ(heard.size(), made.size());
  // Within each tune the samples keep their distances (the timing does not move).
  for (size_t i = 1; i < made.size(); ++i) {
    ASSERT_EQ(heard[i].second, made[i].second) << i;
    const bool same_tune = (made[i - 1].first < second_tune) == (made[i].first < second_tune);
    if (same_tune) {
      ASSERT_EQ(heard[i].first - heard[i - 1].first, made[i].first - made[i - 1].first) << i;
    }
  }
}

TEST(AudioQueue, AWakingBlockTooBigForTheQueueGivesUpOnlyItsLeadSilence) {
  AudioQueue queue(44100, 1024);
  std::vector<int16_t> block(20000, 0);
  block[15000] = 100;  // sound three quarters in, after a stall of the host
  const AudioQueue::Step step = queue.push(block.data(), static_cast<int>(block.size()), 0);
  EXPECT_TRUE(step.wake);
  EXPECT_LE(step.from, 15000);
  EXPECT_EQ(step.from + step.count, 20000);
  // Silence only: a sleeping device is handed nothing.
  AudioQueue asleep(44100, 1024);
  const AudioQueue::Step none = asleep.push(block.data(), 10000, 0);
  EXPECT_FALSE(none.wake);
  EXPECT_EQ(none.count + none.silence_before, 0);
}

}  // namespace
}  // namespace kbfront
