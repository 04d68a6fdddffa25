#include "frontend/trace_writer.h"

#include <optional>
#include <type_traits>

#include "recorder/level_events.h"
#include "record/schema.h"

namespace kbfront {

namespace {

void append_level_members(std::string& out, const kbrecord::LevelEvent& level, int64_t tick) {
  using std::to_string;
  out += "\"ev\":\"";
  out += kbrecord::level_event_kind(level);
  out += '"';
  std::visit(
      [&out](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, kbrecord::LevelStart>) {
          out += ",\"level\":" + to_string(e.tingkat) + ",\"type\":" + to_string(e.jenis) +
                 ",\"layout\":" + to_string(e.susunan) +
                 ",\"questions\":" + to_string(e.jumlah_soal);
        } else if constexpr (std::is_same_v<E, kbrecord::QuestionShown>) {
          out += ",\"no\":" + to_string(e.no) + ",\"text\":";
          append_json_string(out, e.soal());
          out += ",\"a\":" + to_string(e.a) + ",\"op\":\"" + kbrecord::op_symbol(e.op) +
                 "\",\"b\":" + to_string(e.b) + ",\"c\":" + to_string(e.c) + ",\"asked\":\"" +
                 kbrecord::ditanya_letter(e.ditanya) +
                 "\",\"answer\":" + to_string(e.jawaban_benar);
        } else if constexpr (std::is_same_v<E, kbrecord::AnswerJudged>) {
          out += ",\"no\":" + to_string(e.no) + ",\"typed\":";
          append_json_string(out, e.jawaban);
          out += e.benar ? ",\"right\":true" : ",\"right\":false";
        } else if constexpr (std::is_same_v<E, kbrecord::LevelEsc>) {
          out += ",\"no\":" + to_string(e.no);
        } else {
          out += ",\"right\":" + to_string(e.benar) + ",\"answered\":" + to_string(e.dijawab) +
                 ",\"questions\":" + to_string(e.jumlah_soal) + ",\"band\":" + to_string(e.nilai);
        }
      },
      level);
  out += ",\"tick\":" + to_string(tick);
}

// A note of no kind the front end knows: its name, its numbers (in one string, space-separated)
// and its text.
void append_note_members(std::string& out, const kbpc::NoteEvent& note) {
  if (std::optional<kbrecord::LevelEvent> level = kbrecord::read_level_note(note)) {
    append_level_members(out, *level, note.tick);
    return;
  }
  out += "\"ev\":\"note\",\"name\":";
  append_json_string(out, note.name);
  std::string values;
  for (int32_t v : note.values) values += (values.empty() ? "" : " ") + std::to_string(v);
  out += ",\"values\":";
  append_json_string(out, values);
  out += ",\"text\":";
  append_json_string(out, note.text);
  out += ",\"tick\":" + std::to_string(note.tick);
}

// The members of an event's object, "ev" first, in the order the trace has always had them.
void append_event_members(std::string& out, const kbpc::TraceEvent& event) {
  using std::to_string;
  std::visit(
      [&out](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, kbpc::ModeEvent>) {
          out += e.text ? R"("ev":"mode","kind":"text")" : R"("ev":"mode","kind":"x")";
          out += ",\"w\":" + to_string(e.w) + ",\"h\":" + to_string(e.h);
        } else if constexpr (std::is_same_v<E, kbpc::ShowEvent>) {
          out += "\"ev\":\"show\",\"start\":" + to_string(e.start) +
                 ",\"pan\":" + to_string(static_cast<int>(e.pan));
        } else if constexpr (std::is_same_v<E, kbpc::ToneEvent>) {
          out += "\"ev\":\"tone\",\"hz\":" + to_string(e.hz);
        } else if constexpr (std::is_same_v<E, kbpc::BellEvent>) {
          out += "\"ev\":\"bell\"";
        } else if constexpr (std::is_same_v<E, kbpc::KeyEvent>) {
          out += "\"ev\":\"key\",\"code\":" + to_string(e.code);
        } else if constexpr (std::is_same_v<E, kbpc::StdoutEvent>) {
          out += "\"ev\":\"stdout\",\"text\":";
          append_json_string(out, e.text);
        } else if constexpr (std::is_same_v<E, kbpc::FileEvent>) {
          out += "\"ev\":\"file\",\"name\":";
          append_json_string(out, e.name);
          out += ",\"mode\":";
          append_json_string(out, e.mode);
          out += e.ok ? ",\"ok\":true" : ",\"ok\":false";
        } else if constexpr (std::is_same_v<E, kbpc::SeedEvent>) {
          out += "\"ev\":\"seed\",\"value\":" + to_string(e.value);
        } else if constexpr (std::is_same_v<E, kbpc::NoteEvent>) {
          append_note_members(out, e);
        } else {
          static_assert(std::is_same_v<E, kbpc::ExitEvent>, "every event kind has its JSON");
          out += "\"ev\":\"exit\",\"status\":" + to_string(e.status);
        }
      },
      event);
}

}  // namespace

std::string trace_fields(const kbpc::TraceEvent& event) {
  std::string out = "{";
  append_event_members(out, event);
  out += '}';
  return out;
}

std::string trace_line(uint64_t frame, const kbpc::TraceEvent& event) {
  std::string line = "{\"f\":" + std::to_string(frame) + ',';
  append_event_members(line, event);
  line += '}';
  return line;
}

void append_json_string(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          // Bytes outside ASCII are the program's code page 437 text, kept as their byte value.
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

std::string trace_line(uint64_t frame, std::string_view fields) {
  std::string line = "{\"f\":" + std::to_string(frame);
  size_t first = fields.find_first_not_of(" \t");
  size_t last = fields.find_last_not_of(" \t\r\n");
  if (first != std::string_view::npos && fields[first] == '{' && fields[last] == '}') {
    std::string_view inner = fields.substr(first + 1, last - first - 1);
    if (inner.find_first_not_of(" \t") != std::string_view::npos) {
      line += ',';
      line += inner;
    }
  } else if (!fields.empty()) {
    line += ",\"raw\":";
    append_json_string(line, fields);
  }
  line += '}';
  return line;
}

bool TraceWriter::open(const std::filesystem::path& path, std::string& error) {
  return file_.open(path, error);
}

void TraceWriter::write(uint64_t frame, const kbpc::TraceEvent& event) {
  put_line(trace_line(frame, event));
}

void TraceWriter::write(uint64_t frame, std::string_view fields) {
  put_line(trace_line(frame, fields));
}

void TraceWriter::put_line(std::string line) {
  line += '\n';
  file_.write(line.data(), line.size());
}

bool TraceWriter::close(std::string& error) {
  return file_.close(error, "tidak ada berkas trace yang terbuka");
}

}  // namespace kbfront
