#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "frontend/image_io.h"
#include "frontend/trace_writer.h"
#include "frontend/wav_io.h"
#include "common/temp_dir.h"

namespace kbfront {
namespace {

namespace fs = std::filesystem;

using kbtest::TempDir;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Png, WrittenPixelsReadBackExactly) {
  TempDir dir;
  struct Case {
    int w, h;
  };
  for (Case c : {Case{1, 1}, Case{320, 240}, Case{720, 400}, Case{3, 7}}) {
    std::vector<uint32_t> pixels(static_cast<size_t>(c.w) * c.h);
    for (size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = static_cast<uint32_t>((i * 2654435761u) & 0xFFFFFF);
    }
    std::string error;
    ASSERT_TRUE(write_png(dir / "a.png", c.w, c.h, pixels, error)) << error;
    RgbImage image;
    ASSERT_TRUE(read_png(dir / "a.png", image, error)) << error;
    EXPECT_EQ(image.width, c.w);
    EXPECT_EQ(image.height, c.h);
    EXPECT_EQ(image.pixels, pixels);
    EXPECT_EQ(image.at(c.w - 1, c.h - 1), pixels.back());
  }
}

TEST(Png, FailuresAreReported) {
  TempDir dir;
  std::string error;
  std::vector<uint32_t> four(4, 0x123456);
  EXPECT_FALSE(write_png(dir / "missing-dir" / "a.png", 2, 2, four, error));
  EXPECT_NE(error.find("a.png tidak dapat dibuat"), std::string::npos) << error;
  EXPECT_FALSE(write_png(dir / "b.png", 3, 2, four, error));  // size does not match the pixels
  EXPECT_FALSE(write_png("/dev/full", 2, 2, four, error));    // full disk
  RgbImage image;
  EXPECT_FALSE(read_png(dir / "none.png", image, error));
  std::ofstream(dir / "text.png") << "not a picture at all";
  EXPECT_FALSE(read_png(dir / "text.png", image, error));
  EXPECT_NE(error.find("text.png bukan berkas PNG"), std::string::npos) << error;
  // A good file cut short.
  ASSERT_TRUE(write_png(dir / "c.png", 2, 2, four, error)) << error;
  std::string bytes = slurp(dir / "c.png");
  std::ofstream(dir / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  EXPECT_FALSE(read_png(dir / "cut.png", image, error));
  EXPECT_EQ(image.width, 0);
}

TEST(Wav, HeaderAndSamplesAreThoseOfA16BitMonoFile) {
  TempDir dir;
  WavWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(dir / "s.wav", 44100, error)) << error;
  std::vector<int16_t> first = {0, 1, -1, 32767, -32768};
  std::vector<int16_t> second(5000);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<int16_t>(i * 7 - 17000);
  writer.write(first.data(), first.size());
  writer.write(second.data(), second.size());
  ASSERT_TRUE(writer.close(error)) << error;

  std::string bytes = slurp(dir / "s.wav");
  ASSERT_EQ(bytes.size(), 44u + 2 * (first.size() + second.size()));
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u32(20), 0x00010001u);  // PCM, one channel
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u32(28), 88200u);
  EXPECT_EQ(u32(32), 0x00100002u);  // 2 bytes a frame, 16 bits
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(u32(40), 2 * (first.size() + second.size()));
  EXPECT_EQ(uint8_t(bytes[44 + 4]), 0xFF);  // -1, little-endian
  EXPECT_EQ(uint8_t(bytes[44 + 5]), 0xFF);
  EXPECT_EQ(uint8_t(bytes[44 + 6]), 0xFF);  // 32767
  EXPECT_EQ(uint8_t(bytes[44 + 7]), 0x7F);
  EXPECT_EQ(uint8_t(bytes[44 + 8]), 0x00);  // -32768
  EXPECT_EQ(uint8_t(bytes[44 + 9]), 0x80);

  WavData data;
  ASSERT_TRUE(read_wav(dir / "s.wav", data, error)) << error;
  EXPECT_EQ(data.sample_rate, 44100);
  EXPECT_EQ(data.channels, 1);
  std::vector<int16_t> all = first;
  all.insert(all.end(), second.begin(), second.end());
  EXPECT_EQ(data.samples, all);
}

TEST(Wav, EmptyRunGivesAValidEmptyFile) {
  TempDir dir;
  WavWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(dir / "e.wav", 44100, error));
  ASSERT_TRUE(writer.close(error)) << error;
  WavData data;
  ASSERT_TRUE(read_wav(dir / "e.wav", data, error)) << error;
  EXPECT_TRUE(data.samples.empty());
}

TEST(Wav, FailuresAreReported) {
  TempDir dir;
  std::string error;
  WavWriter writer;
  EXPECT_FALSE(writer.open(dir / "no" / "x.wav", 44100, error));
  WavWriter full;
  ASSERT_TRUE(full.open("/dev/full", 44100, error));
  std::vector<int16_t> samples(100000, 5);
  full.write(samples.data(), samples.size());
  EXPECT_FALSE(full.close(error));
  WavData data;
  // A data chunk that claims more bytes than the file has.
  const std::string bad("RIFF\x10\0\0\0WAVEdata\xff\xff\xff\x7f", 20);
  std::ofstream(dir / "bad.wav", std::ios::binary) << bad;
  EXPECT_FALSE(read_wav(dir / "bad.wav", data, error));
  EXPECT_FALSE(read_wav(dir / "none.wav", data, error));
}

TEST(Trace, LinesCarryTheFrameFirst) {
  struct Case {
    uint64_t frame;
    const char* fields;
    const char* line;
  };
  const Case cases[] = {
      {0, R"({"ev":"tone","hz":550})", R"({"f":0,"ev":"tone","hz":550})"},
      {1234567890123, R"({"ev":"bell"})", R"({"f":1234567890123,"ev":"bell"})"},
      {7, R"(  {"ev":"exit","status":1}  )", R"({"f":7,"ev":"exit","status":1})"},
      {3, "{}", R"({"f":3})"},
      {3, "not json", R"({"f":3,"raw":"not json"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(trace_line(c.frame, c.fields), c.line) << c.fields;
}

// Every kind of event as the trace file has always spelled it.
TEST(Trace, EventsBecomeTheirLines) {
  struct Case {
    kbpc::TraceEvent event;
    const char* line;
  };
  const Case cases[] = {
      {kbpc::ModeEvent{true, 720, 400}, R"({"f":9,"ev":"mode","kind":"text","w":720,"h":400})"},
      {kbpc::ModeEvent{false, 320, 240}, R"({"f":9,"ev":"mode","kind":"x","w":320,"h":240})"},
      {kbpc::ShowEvent{0xFFFFFFFFu, 255}, R"({"f":9,"ev":"show","start":4294967295,"pan":255})"},
      {kbpc::ToneEvent{550}, R"({"f":9,"ev":"tone","hz":550})"},
      {kbpc::BellEvent{}, R"({"f":9,"ev":"bell"})"},
      {kbpc::KeyEvent{0}, R"({"f":9,"ev":"key","code":0})"},
      {kbpc::StdoutEvent{"a\"b\n\xb0"}, R"({"f":9,"ev":"stdout","text":"a\"b\n\u00b0"})"},
      {kbpc::FileEvent{"NILAI.DAT", "wb", true},
       R"({"f":9,"ev":"file","name":"NILAI.DAT","mode":"wb","ok":true})"},
      {kbpc::FileEvent{"", "", false}, R"({"f":9,"ev":"file","name":"","mode":"","ok":false})"},
      {kbpc::SeedEvent{4000000000u}, R"({"f":9,"ev":"seed","value":4000000000})"},
      {kbpc::ExitEvent{-1}, R"({"f":9,"ev":"exit","status":-1})"},
      // The program's notes of a level, as the kinds the front end reads them as.
      {kbpc::NoteEvent{"level_start", {2, 1, 2, 30}, "", 11},
       R"({"f":9,"ev":"level_start","level":2,"type":1,"layout":2,"questions":30,"tick":11})"},
      {kbpc::NoteEvent{"question", {3, 1, 7, 8, 56, 2, 56}, "", 12},
       R"({"f":9,"ev":"question","no":3,"text":"7 x 8 = ?","a":7,"op":"x","b":8,"c":56,)"
       R"("asked":"c","answer":56,"tick":12})"},
      {kbpc::NoteEvent{"question", {4, 0, 56, 7, 8, 1, 7}, "", 13},
       R"({"f":9,"ev":"question","no":4,"text":"56 : ? = 8","a":56,"op":":","b":7,"c":8,)"
       R"("asked":"b","answer":7,"tick":13})"},
      {kbpc::NoteEvent{"question", {5, 1, 12, 3, 36, 0, 12}, "", 13},
       R"({"f":9,"ev":"question","no":5,"text":"? x 3 = 36","a":12,"op":"x","b":3,"c":36,)"
       R"("asked":"a","answer":12,"tick":13})"},
      {kbpc::NoteEvent{"answer", {3, 0}, "057", 14},
       R"({"f":9,"ev":"answer","no":3,"typed":"057","right":false,"tick":14})"},
      {kbpc::NoteEvent{"level_esc", {4}, "", 15}, R"({"f":9,"ev":"level_esc","no":4,"tick":15})"},
      {kbpc::NoteEvent{"level_end", {1, 3, 30, 4}, "", 16},
       R"({"f":9,"ev":"level_end","right":1,"answered":3,"questions":30,"band":4,"tick":16})"},
      // A note of no kind it knows, or one of a known name with values it does not take.
      {kbpc::NoteEvent{"beep", {1, -2}, "x\n", 17},
       R"({"f":9,"ev":"note","name":"beep","values":"1 -2","text":"x\n","tick":17})"},
      {kbpc::NoteEvent{"level_esc", {4, 5}, "", 18},
       R"({"f":9,"ev":"note","name":"level_esc","values":"4 5","text":"","tick":18})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trace_line(9, c.event), c.line);
    // The fields alone, and a line made from them, say the same.
    EXPECT_EQ(trace_line(9, trace_fields(c.event)), c.line);
  }
}

TEST(Trace, JsonStringsEscapeWhatMustBeEscaped) {
  std::string out;
  append_json_string(out, "a\"b\\c\nd\x07\xb0");
  EXPECT_EQ(out, R"("a\"b\\c\nd\u0007\u00b0")");
}

TEST(Trace, WriterWritesOneLinePerEvent) {
  TempDir dir;
  TraceWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(dir / "t.jsonl", error));
  writer.write(1, R"({"ev":"mode","kind":"text","w":720,"h":400})");
  writer.write(2, R"({"ev":"key","code":49})");
  ASSERT_TRUE(writer.close(error)) << error;
  EXPECT_EQ(slurp(dir / "t.jsonl"),
            "{\"f\":1,\"ev\":\"mode\",\"kind\":\"text\",\"w\":720,\"h\":400}\n"
            "{\"f\":2,\"ev\":\"key\",\"code\":49}\n");
  TraceWriter full;
  ASSERT_TRUE(full.open("/dev/full", error));
  for (int i = 0; i < 2000; ++i) full.write(i, R"({"ev":"bell"})");
  EXPECT_FALSE(full.close(error));
}

}  // namespace
}  // namespace kbfront
