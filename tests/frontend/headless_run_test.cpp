// The headless run on a real machine, with small programs of its own in place of Kalibagi.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "frontend/headless.h"
#include "frontend/image_io.h"
#include "frontend/wav_io.h"
#include "platform/pc.h"
#include "common/run.h"
#include "common/temp_dir.h"
#include "common/trace_read.h"

namespace kbfront {
namespace {

namespace fs = std::filesystem;

using kbtest::TempDir;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using kbtest::wait_frames;

KeyScript keys(const char* text) {
  KeyScript script;
  std::string error;
  EXPECT_TRUE(parse_key_script(text, script, error)) << error;
  return script;
}

struct Outcome {
  int status;
  std::string out, err;
};

Outcome run(const HeadlessOptions& options, const KeyScript& script,
            const std::function<int()>& program) {
  std::ostringstream out, err;
  int status = run_headless(options, script, program, out, err);
  return {status, out.str(), err.str()};
}

// Echoes keys to standard output until Esc; extended keys as "<scan>".
int echo_program() {
  bios_set_video_mode(3);
  while (true) {
    uint8_t c = key_read();
    if (c == 27) return 0;
    if (c == 0) {
      std::string s = "<" + std::to_string(key_read()) + ">";
      dos_write_stdout(s.c_str());
    } else {
      char s[2] = {static_cast<char>(c), 0};
      dos_write_stdout(s);
    }
  }
}

TEST(HeadlessRun, KeysReachTheProgramInOrderWithTheirGaps) {
  TempDir dir;
  HeadlessOptions o;
  o.dir = dir.path();
  o.trace = dir / "trace.jsonl";
  Outcome r = run(o, keys("a Y +40 7 Up F1 Enter Esc"), echo_program);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "aY7<72><59>\r");
  // The trace reads back event for event; the gap of 40 frames shows between "Y" and "7".
  const std::vector<kbtest::Event> trace = kbtest::read_trace(slurp(o.trace));
  const auto keys = kbtest::events_of<kbpc::KeyEvent>(trace);
  std::vector<int> codes;
  codes.reserve(keys.size());
  for (const auto& k : keys) codes.push_back(k.event.code);
  EXPECT_EQ(codes, (std::vector<int>{'a', 'Y', '7', 0, 72, 0, 59, 13, 27}));  // extended: two reads
  ASSERT_EQ(keys.size(), 9u);
  EXPECT_GE(keys[2].frame, keys[1].frame + 40);
  EXPECT_LT(keys[1].frame, 5u);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().event, kbpc::TraceEvent{kbpc::ExitEvent{0}});
}

TEST(HeadlessRun, KeysWaitUntilTheProgramAsks) {
  // The program is busy (no input wait) for 100 frames first: the key must not be in the buffer
  // before that, as a person would not have typed ahead of the question.
  TempDir dir;
  HeadlessOptions o;
  o.dir = dir.path();
  bool waiting_before = true;
  Outcome r = run(o, keys("x Esc"), [&] {
    wait_frames(100);
    waiting_before = key_waiting();
    return echo_program();
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(waiting_before);
  EXPECT_EQ(r.out, "x");
}

TEST(HeadlessRun, WithoutKeysTheProgramRunsOnUntilMaxFrames) {
  TempDir dir;
  HeadlessOptions o;
  o.dir = dir.path();
  o.max_frames = 300;
  o.text_dump = dir / "screen.txt";
  Outcome r = run(o, keys("q"), [] {
    bios_set_video_mode(3);
    while (true) {
      uint8_t c = key_read();
      con_putch(static_cast<char>(c));
    }
    return 0;
  });
  EXPECT_EQ(r.status, kExitMaxFrames);
  EXPECT_NE(r.err.find("tidak selesai dalam 300 frame"), std::string::npos) << r.err;
  // The outputs at exit are still written.
  std::string dump = slurp(o.text_dump);
  ASSERT_EQ(dump.size(), 25u * 81);
  EXPECT_EQ(dump[0], 'q');
}

TEST(HeadlessRun, ExitStatusAndScreensAreThePrograms) {
  TempDir dir;
  HeadlessOptions o;
  o.dir = dir.path();
  o.screenshots = {{20, dir / "at20.png"}, {5, dir / "at5.png"}, {20, dir / "again20.png"}};
  o.screenshot_at_exit = dir / "exit.png";
  o.text_dump = dir / "screen.txt";
  Outcome r = run(o, {}, []() -> int {
    bios_set_video_mode(3);
    con_goto(35, 25);
    dos_write_stdout("Tunggu...");
    wait_frames(10);
    con_goto(1, 1);
    con_putch('A');
    wait_frames(30);
    dos_exit(1);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Tunggu...");
  std::string dump = slurp(o.text_dump);
  EXPECT_EQ(dump.substr(24 * 81, 81),
            std::string(34, ' ') + "Tunggu..." + std::string(37, ' ') + "\n");
  EXPECT_EQ(dump[0], 'A');
  RgbImage at5, at20, again20, at_exit;
  std::string error;
  ASSERT_TRUE(read_png(dir / "at5.png", at5, error)) << error;
  ASSERT_TRUE(read_png(dir / "at20.png", at20, error)) << error;
  ASSERT_TRUE(read_png(dir / "again20.png", again20, error)) << error;
  ASSERT_TRUE(read_png(dir / "exit.png", at_exit, error)) << error;
  EXPECT_EQ(at5.width, 720);
  EXPECT_EQ(at5.height, 400);
  EXPECT_EQ(at20.pixels, again20.pixels);
  // At frame 5 the top left cell is still blank; by frame 20 the "A" is there.
  auto cell_lit = [](const RgbImage& image) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 9; ++x)
        if (image.at(x, y) != 0) return true;
    return false;
  };
  EXPECT_FALSE(cell_lit(at5));
  EXPECT_TRUE(cell_lit(at20));
}

// A screenshot of a frame after the end is an output that failed, whatever the program's status;
// a run that --max-frames stopped keeps status 3.
TEST(HeadlessRun, AScreenshotAfterTheEndIsAnOutputFailure) {
  struct Case {
    int program_status;
    uint64_t max_frames;
    int status;
  };
  for (const Case& c : {Case{0, 1000000, kExitOutputFailed}, Case{1, 1000000, kExitOutputFailed},
                        Case{0, 5, kExitMaxFrames}}) {
    SCOPED_TRACE(testing::Message()
                 << "program status " << c.program_status << ", max frames " << c.max_frames);
    TempDir dir;
    HeadlessOptions o;
    o.dir = dir.path();
    o.max_frames = c.max_frames;
    o.screenshots = {{3, dir / "early.png"}, {500, dir / "late.png"}};
    Outcome r = run(o, {}, [&] {
      bios_set_video_mode(3);
      wait_frames(10);
      return c.program_status;
    });
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(fs::exists(dir / "early.png"));
    EXPECT_FALSE(fs::exists(dir / "late.png"));
    EXPECT_NE(r.err.find("tangkapan layar " + (dir / "late.png").string() +
                         " tidak dibuat: program berakhir pada frame "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("sebelum frame 500"), std::string::npos) << r.err;
  }
}

TEST(HeadlessRun, GraphicsScreenshotsAreTheShownMode) {
  TempDir dir;
  HeadlessOptions o;
  o.dir = dir.path();
  o.screenshot_at_exit = dir / "exit.png";
  Outcome r = run(o, {}, [] {
    bios_set_video_mode(0x13);
    port_out(0x3C8, 0);
    port_out(0x3C9, 63);
    port_out(0x3C9, 0);
    port_out(0x3C9, 0);
    wait_frames(2);
    return 0;
  });
  EXPECT_EQ(r.status, 0) << r.err;
  RgbImage image;
  std::string error;
  ASSERT_TRUE(read_png(dir / "exit.png", image, error)) << error;
  EXPECT_EQ(image.width, 320);
  EXPECT_EQ(image.height, 200);
  EXPECT_EQ(image.at(0, 0), 0xFF0000u);  // colour 0 made bright red
}

// A palette loaded in the vertical blank after retrace F (a fade step: wait, then load) is in
// frame F's picture, as the display scans it out; the frame before still has the old colour.
// A start address set then is latched at the next retrace and shows from the next frame on.
// The frame the run ends in is pictured as the run left it.
TEST(HeadlessRun, AFramesPictureHasThePaletteLoadedInItsVerticalBlank) {
  TempDir dir;
  HeadlessOptions o;
  o.dir = dir.path();
  o.trace = dir / "trace.jsonl";
  for (uint64_t f = 1; f <= 12; ++f) {
    o.screenshots.emplace_back(f, dir.path() / ("f" + std::to_string(f) + ".png"));
  }
  Outcome r = run(o, {}, [] {
    bios_set_video_mode(0x13);
    port_out16(0x3C4, 0x0604);  // unchained, byte addressing: the 320 x 200 planar mode
    port_out16(0x3D4, 0x0014);
    port_out16(0x3D4, 0xE317);
    port_out16(0x3C4, 0x0F02);  // all four planes
    vmem_write(0x100, 1);       // colour 1 where a start address of 100h puts the top left
    port_out(0x3C8, 1);         // colour 1 blue
    port_out(0x3C9, 0);
    port_out(0x3C9, 0);
    port_out(0x3C9, 63);
    wait_frames(4);
    dos_write_stdout("load");
    port_out(0x3C8, 0);  // colour 0 red: shown from this frame on
    port_out(0x3C9, 63);
    port_out(0x3C9, 0);
    port_out(0x3C9, 0);
    port_out16(0x3D4, 0x010C);  // start address 100h: latched at the next retrace
    port_out16(0x3D4, 0x000D);
    wait_frames(3);
    port_out(0x3C8, 1);  // colour 1 green, in the frame the run ends in
    port_out(0x3C9, 0);
    port_out(0x3C9, 63);
    port_out(0x3C9, 0);
    return 0;
  });
  // Frames up to 12 are asked for and the run ends before: those after its end are reported.
  ASSERT_EQ(r.status, kExitOutputFailed) << r.err;
  uint64_t load_frame = 0, exit_frame = 0;
  for (const kbtest::Event& e : kbtest::read_trace(slurp(o.trace))) {
    if (kbtest::is<kbpc::StdoutEvent>(e)) load_frame = e.frame;
    if (kbtest::is<kbpc::ExitEvent>(e)) exit_frame = e.frame;
  }
  ASSERT_GT(load_frame, 1u);
  ASSERT_EQ(exit_frame, load_frame + 3);
  ASSERT_LT(exit_frame, 12u);
  auto colour_at = [&](uint64_t f) {
    RgbImage image;
    std::string error;
    EXPECT_TRUE(read_png(dir.path() / ("f" + std::to_string(f) + ".png"), image, error))
        << f << error;
    return image.pixels.empty() ? 0xDEADu : image.at(0, 0);
  };
  EXPECT_EQ(colour_at(load_frame - 1), 0x000000u);
  EXPECT_EQ(colour_at(load_frame), 0xFF0000u);
  for (uint64_t f = load_frame + 1; f < exit_frame; ++f) EXPECT_EQ(colour_at(f), 0x0000FFu) << f;
  EXPECT_EQ(colour_at(exit_frame), 0x00FF00u);
  EXPECT_FALSE(fs::exists(dir / "f12.png"));
}

// Every kind of trace event with its members, line by line, as scripts and other tests read
// them: the frame first, then "ev" and the members in a fixed order.
TEST(HeadlessRun, TraceLinesOfEveryEvent) {
  TempDir dir;
  HeadlessOptions o;
  o.dir = dir.path();
  o.trace = dir / "trace.jsonl";
  o.hardware = kbpc::Hardware{{0, 0, 0}, 0, 0, 0};
  Outcome r = run(o, keys("+3 k"), [] {
    bios_set_video_mode(3);
    wait_frames(2);
    con_putch(7);
    dos_write_stdout("Tunggu...\n");
    DosFile* made = dos_fopen("made.txt", "wb");
    dos_fclose(made);
    dos_fopen("NONE.TXT", "rb");
    rt_srand(1234);
    rt_sound(1000);
    wait_frames(1);
    rt_nosound();
    key_read();
    bios_set_video_mode(0x13);
    port_out16(0x3C4, 0x0604);  // unchained: the 320 x 200 form of the planar mode
    port_out(0x3D4, 0x0C);
    port_out(0x3D5, 0x01);
    port_out(0x3D4, 0x0D);
    port_out(0x3D5, 0x40);
    port_in(0x3DA);
    port_out(0x3C0, 0x33);
    port_out(0x3C0, 2);
    wait_frames(2);
    return 5;
  });
  ASSERT_EQ(r.status, 5) << r.err;
  EXPECT_EQ(r.out, "Tunggu...\n");
  EXPECT_EQ(slurp(o.trace),
            "{\"f\":1,\"ev\":\"mode\",\"kind\":\"text\",\"w\":720,\"h\":400}\n"
            "{\"f\":2,\"ev\":\"bell\"}\n"
            "{\"f\":2,\"ev\":\"stdout\",\"text\":\"Tunggu...\\n\"}\n"
            "{\"f\":2,\"ev\":\"file\",\"name\":\"made.txt\",\"mode\":\"wb\",\"ok\":true}\n"
            "{\"f\":2,\"ev\":\"file\",\"name\":\"NONE.TXT\",\"mode\":\"rb\",\"ok\":false}\n"
            "{\"f\":2,\"ev\":\"seed\",\"value\":1234}\n"
            "{\"f\":2,\"ev\":\"tone\",\"hz\":1000}\n"
            "{\"f\":3,\"ev\":\"tone\",\"hz\":0}\n"
            "{\"f\":3,\"ev\":\"key\",\"code\":107}\n"
            "{\"f\":4,\"ev\":\"mode\",\"kind\":\"x\",\"w\":320,\"h\":200}\n"
            "{\"f\":4,\"ev\":\"show\",\"start\":320,\"pan\":2}\n"
            "{\"f\":5,\"ev\":\"exit\",\"status\":5}\n");
  EXPECT_TRUE(fs::exists(dir / "MADE.TXT"));
}

TEST(HeadlessRun, SoundIsRecordedAndTheToneTraced) {
  TempDir dir;
  HeadlessOptions o;
  o.dir = dir.path();
  o.wav = dir / "sound.wav";
  o.trace = dir / "trace.jsonl";
  o.hardware = kbpc::Hardware{{0, 0, 0}, 0, 0, 0};
  Outcome r = run(o, {}, [] {
    bios_set_video_mode(3);
    rt_sound(550);
    wait_frames(70);  // one second in text mode
    rt_nosound();
    wait_frames(7);
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  WavData wav;
  std::string error;
  ASSERT_TRUE(read_wav(o.wav, wav, error)) << error;
  EXPECT_EQ(wav.sample_rate, 44100);
  EXPECT_NEAR(static_cast<double>(wav.samples.size()), 44100 * 1.1, 44100 * 0.02);
  int crossings = 0;
  for (size_t i = 1; i < wav.samples.size(); ++i) {
    if ((wav.samples[i - 1] < 0) != (wav.samples[i] < 0)) ++crossings;
  }
  EXPECT_NEAR(crossings, 1100, 30);  // 550 Hz: two sign changes a period
  const std::vector<kbtest::Event> trace = kbtest::read_trace(slurp(o.trace));
  EXPECT_EQ(kbtest::events_of<kbpc::ToneEvent>(trace),
            (std::vector<kbtest::At<kbpc::ToneEvent>>{{0, {550}}, {70, {0}}}));
}

// Without --wav no sound is made, and nothing else of the run changes: the same trace (tones,
// bell), the same frames, the same answers from the Sound Blaster and the printer-port DAC.
TEST(HeadlessRun, WithoutAWavFileTheRunIsTheSameButSilent) {
  const auto program = [] {
    bios_set_video_mode(0x13);
    std::string answers;
    for (int note = 0; note < 20; ++note) {
      rt_sound(200 + 50 * note);
      port_out(0x378, static_cast<uint8_t>(note * 13));  // LPT DAC
      port_out(0x226, 1);                                // Sound Blaster reset
      port_out(0x226, 0);
      port_out(0x22C, 0x10);  // direct sample
      port_out(0x22C, static_cast<uint8_t>(note * 11));
      answers += std::to_string(port_in(0x22E)) + "," + std::to_string(port_in(0x22A)) + "," +
                 std::to_string(port_in(0x379)) + ";";
      vmem_write(static_cast<uint16_t>(note * 321), static_cast<uint8_t>(note + 1));
      wait_frames(1 + note % 3);
      if (note % 5 == 0) con_putch(7);
    }
    rt_nosound();
    dos_write_stdout(answers.c_str());
    wait_frames(3);
    return 0;
  };
  struct Seen {
    Outcome outcome;
    std::string trace, picture;
  };
  const auto run_with = [&](bool wav) {
    TempDir dir;
    HeadlessOptions o;
    o.dir = dir.path();
    o.trace = dir / "trace.jsonl";
    if (wav) o.wav = dir / "sound.wav";
    o.screenshots = {{7, dir / "f7.png"}, {25, dir / "f25.png"}};
    o.screenshot_at_exit = dir / "exit.png";
    Seen seen{run(o, {}, program), slurp(o.trace),
              slurp(dir / "f7.png") + slurp(dir / "f25.png") + slurp(dir / "exit.png")};
    if (wav) {
      WavData sound;
      std::string error;
      EXPECT_TRUE(read_wav(o.wav, sound, error)) << error;
      EXPECT_GT(sound.samples.size(), 44100u / 2);
      EXPECT_NE(std::count(sound.samples.begin(), sound.samples.end(), 0),
                static_cast<long>(sound.samples.size()));
    }
    return seen;
  };
  const Seen heard = run_with(true);
  const Seen silent = run_with(false);
  ASSERT_EQ(heard.outcome.status, 0) << heard.outcome.err;
  EXPECT_EQ(silent.outcome.status, 0) << silent.outcome.err;
  EXPECT_EQ(silent.outcome.out, heard.outcome.out);
  EXPECT_NE(heard.trace.find("\"ev\":\"bell\""), std::string::npos);
  size_t tones = 0;
  for (size_t at = heard.trace.find("\"ev\":\"tone\""); at != std::string::npos;
       at = heard.trace.find("\"ev\":\"tone\"", at + 1)) {
    ++tones;
  }
  EXPECT_EQ(tones, 21u) << heard.trace;
  EXPECT_EQ(silent.trace, heard.trace);
  EXPECT_FALSE(heard.picture.empty());
  EXPECT_EQ(silent.picture, heard.picture);
}

TEST(HeadlessRun, OutputThatCannotBeWrittenIsNoSuccess) {
  TempDir dir;
  HeadlessOptions o;
  o.dir = dir.path();
  o.text_dump = "/dev/full";
  o.screenshots = {{1, dir / "no-such-dir" / "a.png"}};
  Outcome r = run(o, {}, [] {
    bios_set_video_mode(3);
    wait_frames(3);
    return 0;
  });
  EXPECT_EQ(r.status, kExitOutputFailed);
  EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("a.png"), std::string::npos) << r.err;
}

TEST(HeadlessRun, OutputFilesThatCannotBeCreatedStopTheRunBeforeItStarts) {
  TempDir dir;
  HeadlessOptions o;
  o.dir = dir.path();
  o.trace = dir / "no-such-dir" / "t.jsonl";
  bool ran = false;
  Outcome r = run(o, {}, [&] {
    ran = true;
    return 0;
  });
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_FALSE(ran);
  o.trace.clear();
  o.dir = dir / "no-such-dir";
  r = run(o, {}, [&] {
    ran = true;
    return 0;
  });
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_FALSE(ran);
}

TEST(HeadlessRun, TheClockAndMemoryLimitReachTheMachine) {
  TempDir dir;
  HeadlessOptions o;
  o.dir = dir.path();
  o.clock_seconds = 13 * 3600 + 14 * 60 + 15;
  o.memory_limit = 1000;
  DosTime t{};
  bool small_fits = false, big_fits = true;
  Outcome r = run(o, {}, [&] {
    t = dos_get_time();
    void* small = dos_alloc(500);
    small_fits = small != nullptr;
    void* big = dos_alloc(1000);
    big_fits = big != nullptr;
    dos_free(small);
    dos_free(big);
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 14);
  EXPECT_EQ(t.second, 15);
  EXPECT_TRUE(small_fits);
  EXPECT_FALSE(big_fits);
}

// --hardware as the program finds it: printer ports in the BIOS data area, a Sound Blaster
// that answers a reset at its own base port and nowhere else.
TEST(HeadlessRun, TheFittedDevicesReachTheMachine) {
  struct Found {
    uint16_t lpt[3];
    bool sb220, sb240;
  };
  auto probe = [](const char* list) {
    TempDir dir;
    HeadlessOptions o;
    o.dir = dir.path();
    std::string error;
    EXPECT_TRUE(parse_hardware_list(list, o.hardware, error)) << error;
    Found found{};
    auto dsp_answers = [](uint16_t base) {
      port_out(base + 6, 1);
      port_out(base + 6, 0);
      return (port_in(base + 0xE) & 0x80) != 0 && port_in(base + 0xA) == 0xAA;
    };
    Outcome r = run(o, {}, [&] {
      for (int i = 0; i < 3; ++i) found.lpt[i] = bios_data_word(static_cast<uint16_t>(8 + 2 * i));
      found.sb220 = dsp_answers(0x220);
      found.sb240 = dsp_answers(0x240);
      return 0;
    });
    EXPECT_EQ(r.status, 0) << r.err;
    return found;
  };
  Found standard = probe("lpt1,sb220");
  EXPECT_EQ(standard.lpt[0], 0x378);
  EXPECT_EQ(standard.lpt[1], 0);
  EXPECT_TRUE(standard.sb220);
  EXPECT_FALSE(standard.sb240);
  Found other = probe("lpt2,sb240");
  EXPECT_EQ(other.lpt[0], 0);
  EXPECT_EQ(other.lpt[1], 0x278);
  EXPECT_FALSE(other.sb220);
  EXPECT_TRUE(other.sb240);
  Found none = probe("none");
  EXPECT_EQ(none.lpt[0], 0);
  EXPECT_FALSE(none.sb220);
  EXPECT_FALSE(none.sb240);
}

}  // namespace
}  // namespace kbfront
