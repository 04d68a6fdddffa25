#include "common/trace_read.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "recorder/level_events.h"

namespace kbtest {

namespace {

// A value of a trace member: strings keep their text, numbers and booleans (1/0) their value.
struct JsonValue {
  bool is_string = false;
  bool is_bool = false;
  std::string text;    // the string, or the number/literal as written
  int64_t number = 0;  // numbers, true = 1, false = 0
};

// One line as read, before its members are matched to an event's.
struct RawEvent {
  uint64_t frame = 0;
  std::string ev;
  std::map<std::string, JsonValue> members;  // everything but "f" and "ev"
};

// A minimal reader for the flat JSON objects of the trace.
class JsonLine {
 public:
  JsonLine(std::string_view text, int line) : s_(text), line_(line) {}

  RawEvent parse() {
    RawEvent e;
    bool have_frame = false;
    skip_space();
    expect('{');
    skip_space();
    if (peek() == '}') {
      ++i_;
    } else {
      while (true) {
        skip_space();
        std::string key = string_value();
        skip_space();
        expect(':');
        skip_space();
        JsonValue v = value();
        if (key == "f") {
          if (v.is_string || v.is_bool || v.number < 0) fail("\"f\" is not a frame number");
          e.frame = static_cast<uint64_t>(v.number);
          have_frame = true;
        } else if (key == "ev") {
          if (!v.is_string) fail("\"ev\" is not a string");
          e.ev = v.text;
        } else {
          e.members[key] = v;
        }
        skip_space();
        if (peek() == ',') {
          ++i_;
          continue;
        }
        expect('}');
        break;
      }
    }
    skip_space();
    if (i_ != s_.size()) fail("text after the object");
    if (!have_frame) fail("no \"f\"");
    if (e.ev.empty()) fail("no \"ev\"");
    return e;
  }

  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error("trace line " + std::to_string(line_) + ": " + why + ": " +
                             std::string(s_));
  }

 private:
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
  }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++i_;
  }
  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  std::string string_value() {
    expect('"');
    std::string out;
    while (true) {
      if (i_ >= s_.size()) fail("unterminated string");
      char c = s_[i_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) fail("unterminated escape");
      const char e = s_[i_++];
      // JSON's one-letter escapes: the letter, then the character it stands for.
      static constexpr char kEscapes[] = "\"\"\\\\//b\bf\fn\nr\rt\t";
      bool named = false;
      for (const char* p = kEscapes; *p != 0; p += 2) {
        if (p[0] == e) {
          out += p[1];
          named = true;
          break;
        }
      }
      if (named) continue;
      if (e != 'u') fail("bad escape");
      if (i_ + 4 > s_.size()) fail("short \\u escape");
      int code = 0;
      for (int k = 0; k < 4; ++k) {
        int h = hex(s_[i_++]);
        if (h < 0) fail("bad \\u escape");
        code = code * 16 + h;
      }
      // The runner writes the program's bytes as \u00XX: keep them as bytes.
      if (code > 0xFF) fail("\\u escape beyond one byte");
      out += static_cast<char>(code);
    }
  }
  JsonValue value() {
    JsonValue v;
    char c = peek();
    if (c == '"') {
      v.is_string = true;
      v.text = string_value();
      return v;
    }
    for (auto [word, number] : {std::pair{"true", 1}, {"false", 0}}) {
      std::string_view w(word);
      if (s_.substr(i_, w.size()) == w) {
        i_ += w.size();
        v.is_bool = true;
        v.text = std::string(w);
        v.number = number;
        return v;
      }
    }
    size_t start = i_;
    if (peek() == '-') ++i_;
    while (i_ < s_.size() && ((s_[i_] >= '0' && s_[i_] <= '9') || s_[i_] == '.' || s_[i_] == 'e' ||
                              s_[i_] == 'E' || s_[i_] == '+' || s_[i_] == '-')) {
      ++i_;
    }
    v.text = std::string(s_.substr(start, i_ - start));
    if (v.text.empty() || v.text == "-") fail("expected a value");
    try {
      size_t used = 0;
      v.number = std::stoll(v.text, &used);
      if (used != v.text.size()) v.number = static_cast<int64_t>(std::stod(v.text));
    } catch (const std::exception&) {
      fail("bad number " + v.text);
    }
    return v;
  }

  std::string_view s_;
  int line_;
  size_t i_ = 0;
};

// Takes the members of one kind of event out of a line, each of the type it must have; a member
// missing, of another type, out of range or left over is an error.
class Members {
 public:
  Members(RawEvent& raw, int line) : raw_(raw), line_(line) {}
  // Every member was taken.
  void done() const {
    if (!raw_.members.empty()) fail("unknown member \"" + raw_.members.begin()->first + "\"");
  }
  std::string text(const char* key) {
    JsonValue v = take(key);
    if (!v.is_string) fail(std::string("\"") + key + "\" is not a string");
    return v.text;
  }
  bool flag(const char* key) {
    JsonValue v = take(key);
    if (!v.is_bool) fail(std::string("\"") + key + "\" is not true or false");
    return v.number != 0;
  }
  int64_t number(const char* key, int64_t low, int64_t high) {
    JsonValue v = take(key);
    if (v.is_string || v.is_bool || v.number < low || v.number > high ||
        v.text != std::to_string(v.number)) {
      fail(std::string("\"") + key + "\" is not a whole number from " + std::to_string(low) +
           " to " + std::to_string(high));
    }
    return v.number;
  }
  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error("trace line " + std::to_string(line_) + ": \"" + raw_.ev +
                             "\" event: " + why);
  }

 private:
  JsonValue take(const char* key) {
    auto it = raw_.members.find(key);
    if (it == raw_.members.end()) fail(std::string("no \"") + key + "\"");
    JsonValue v = it->second;
    raw_.members.erase(it);
    return v;
  }
  RawEvent& raw_;
  int line_;
};

constexpr int64_t kIntMax = INT32_MAX;
constexpr int64_t kIntMin = INT32_MIN;

int number32(Members& m, const char* key, int64_t low = 0, int64_t high = INT32_MAX) {
  return static_cast<int>(m.number(key, low, high));
}

// The level kinds the trace writes for the program's notes (recorder/level_events.h).
std::optional<kbrecord::LevelEvent> level_event_of(Members& m, const std::string& ev) {
  if (ev == "level_start") {
    kbrecord::LevelStart e;
    e.tingkat = number32(m, "level");
    e.jenis = number32(m, "type");
    e.susunan = number32(m, "layout");
    e.jumlah_soal = number32(m, "questions");
    e.tick = m.number("tick", 0, INT64_MAX);
    return e;
  }
  if (ev == "question") {
    kbrecord::QuestionShown e;
    e.no = number32(m, "no");
    const std::string text = m.text("text");
    e.a = number32(m, "a");
    const std::string op = m.text("op");
    if (op != "x" && op != ":") m.fail("op \"" + op + "\"");
    e.op = op == "x" ? kbnotes::kOpKali : kbnotes::kOpBagi;
    e.b = number32(m, "b");
    e.c = number32(m, "c");
    const std::string asked = m.text("asked");
    if (asked != "a" && asked != "b" && asked != "c") m.fail("asked \"" + asked + "\"");
    e.ditanya = asked == "a"   ? kbnotes::kDitanyaA
                : asked == "b" ? kbnotes::kDitanyaB
                               : kbnotes::kDitanyaC;
    e.jawaban_benar = number32(m, "answer");
    e.tick = m.number("tick", 0, INT64_MAX);
    if (text != e.soal()) m.fail("text \"" + text + "\" is not the question " + e.soal());
    return e;
  }
  if (ev == "answer") {
    kbrecord::AnswerJudged e;
    e.no = number32(m, "no");
    e.jawaban = m.text("typed");
    e.benar = m.flag("right") ? 1 : 0;
    e.tick = m.number("tick", 0, INT64_MAX);
    return e;
  }
  if (ev == "level_esc") {
    kbrecord::LevelEsc e;
    e.no = number32(m, "no");
    e.tick = m.number("tick", 0, INT64_MAX);
    return e;
  }
  if (ev == "level_end") {
    kbrecord::LevelEnd e;
    e.benar = number32(m, "right");
    e.dijawab = number32(m, "answered");
    e.jumlah_soal = number32(m, "questions");
    e.nilai = number32(m, "band");
    e.tick = m.number("tick", 0, INT64_MAX);
    return e;
  }
  return std::nullopt;
}

kbpc::TraceEvent event_of(Members& m, const std::string& ev) {
  if (ev == "mode") {
    const std::string kind = m.text("kind");
    if (kind != "text" && kind != "x") m.fail("kind \"" + kind + "\"");
    return kbpc::ModeEvent{kind == "text", static_cast<int>(m.number("w", 0, kIntMax)),
                           static_cast<int>(m.number("h", 0, kIntMax))};
  }
  if (ev == "show") {
    return kbpc::ShowEvent{static_cast<uint32_t>(m.number("start", 0, UINT32_MAX)),
                           static_cast<uint8_t>(m.number("pan", 0, 255))};
  }
  if (ev == "tone") return kbpc::ToneEvent{static_cast<int>(m.number("hz", kIntMin, kIntMax))};
  if (ev == "bell") return kbpc::BellEvent{};
  if (ev == "key") return kbpc::KeyEvent{static_cast<int>(m.number("code", 0, 255))};
  if (ev == "stdout") return kbpc::StdoutEvent{m.text("text")};
  if (ev == "file") {
    kbpc::FileEvent f;
    f.name = m.text("name");
    f.mode = m.text("mode");
    f.ok = m.flag("ok");
    return f;
  }
  if (ev == "seed") return kbpc::SeedEvent{static_cast<uint32_t>(m.number("value", 0, UINT32_MAX))};
  if (ev == "exit") return kbpc::ExitEvent{static_cast<int>(m.number("status", kIntMin, kIntMax))};
  if (ev == "note") {
    kbpc::NoteEvent n;
    n.name = m.text("name");
    const std::string values = m.text("values");
    size_t at = 0;
    while (at < values.size()) {
      size_t end = values.find(' ', at);
      if (end == std::string::npos) end = values.size();
      try {
        n.values.push_back(static_cast<int32_t>(std::stol(values.substr(at, end - at))));
      } catch (const std::exception&) {
        m.fail("bad values \"" + values + "\"");
      }
      at = end + 1;
    }
    n.text = m.text("text");
    n.tick = m.number("tick", 0, INT64_MAX);
    return n;
  }
  if (std::optional<kbrecord::LevelEvent> level = level_event_of(m, ev)) {
    return kbrecord::level_note(*level);
  }
  m.fail("unknown kind of event");
}

kbpc::TraceEvent typed(RawEvent& raw, int line) {
  Members m(raw, line);
  kbpc::TraceEvent event = event_of(m, raw.ev);
  m.done();
  return event;
}

}  // namespace

std::vector<Event> read_trace(std::string_view text) {
  std::vector<Event> events;
  int line = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view one = text.substr(pos, end - pos);
    ++line;
    if (one.find_first_not_of(" \t\r") != std::string_view::npos) {
      RawEvent raw = JsonLine(one, line).parse();
      events.push_back({raw.frame, typed(raw, line)});
    }
    pos = end + 1;
  }
  return events;
}

}  // namespace kbtest
