// modcompose SCORE OUT.MUS: builds a four-channel 31-sample module from a text score, with its
// instrument samples synthesised here (pulse and triangle waves, drums, bells, plucked strings).
//
// The score, line by line ('#' starts a comment):
//   title TEXT
//   sample N NAME KIND [key=value ...]   N 1-31; KIND pulse, triangle, kick, snare, hat, bell,
//                                        pluck; keys: volume (0-64), duty (percent, pulse),
//                                        cycle (bytes a period: 16, 32 or 64), decay (bell, pluck)
//   drums L=N[:NOTE] ...                 drum letters (upper case) and their sample and pitch
//   pattern NAME [ROWS]                  a pattern of ROWS rows (64 unless given; a shorter one
//                                        ends with a pattern break on its last row)
//   ch1: ... ch4: ...                    the notes of a channel in the current pattern (a
//                                        channel's lines are joined); every channel that is
//                                        given must fill the pattern's rows exactly
//   fx: ROW EFFECT ...                   row effects (3 hex digits, e.g. F05, B01) put into a
//                                        free effect column of that row
//   order NAME ...                       the song: pattern names in playing order
//
// Notes of a channel: oN sets the octave (1-3), > and < step it; lN sets the default length in
// rows; @N picks the sample; a note is a-g, # for sharp, then an optional length, then any of
// these, applied to the note's rows:
//   ~XY vibrato (4XY)           &XY arpeggio (0XY)          %XY tremolo (7XY)
//   ^XX slide from the previous pitch (3XX, then 300)       /XX slide up (1XX)  \XX down (2XX)
//   =XY volume slide (AXY; with ~ it becomes 6XY, with ^ 5XY after the first row)
//   vNN volume (CNN on the first row)          :EEE any effect on the first row
// r[LEN] is a rest (C00), _[LEN] holds the note before it (its sliding effects go on), and a
// drum letter plays its drum sample at its pitch.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 64;
constexpr double kPi = 3.14159265358979323846;
const int kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                          428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                          214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Cell {
  int period = 0;
  int sample = 0;
  int effect = -1;  // -1: none yet
  int param = 0;
};

struct Pattern {
  std::string name;
  int rows = kRows;
  std::array<std::vector<Cell>, 4> channels;
  std::array<bool, 4> given{};
  std::vector<std::pair<int, int>> fx;  // row, effect (12 bits)
  std::array<std::string, 4> text;
};

struct Sample {
  std::string name;
  std::vector<int8_t> data;
  int volume = 64;
  int loop_start = 0;  // words
  int loop_words = 1;  // 1: no loop
};

struct Drum {
  int sample = 0;
  int note = 12;  // index into the period table (C-2)
};

// ---- Synthesis ---------------------------------------------------------------------------------

int8_t clip(double v) { return int8_t(std::lround(std::clamp(v, -127.0, 127.0))); }

class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double next() {
    state_ = state_ * 1103515245u + 12345u;
    return double((state_ >> 8) & 0xFFFF) / 32768.0 - 1.0;
  }

 private:
  uint32_t state_;
};

void normalise(std::vector<double>& v, double peak) {
  double top = 0;
  for (double x : v) top = std::max(top, std::abs(x));
  if (top > 0) {
    for (double& x : v) x *= peak / top;
  }
}

// A looped wave of `cycle` bytes a period. The player loops from the loop start to 2 bytes short
// of the loop's end, so the loop is made one word longer than 8 periods and the data go on one
// word past it: the loop then holds exactly 8 periods, and the first pass ends where the loop
// does.
Sample looped_wave(const std::vector<double>& period_shape) {
  const int cycle = int(period_shape.size());
  const int periods = 8;
  Sample s;
  s.loop_start = 0;
  s.loop_words = periods * cycle / 2 + 1;
  const int words = s.loop_words + 2;
  for (int i = 0; i < 2 * words; ++i) s.data.push_back(clip(period_shape[i % cycle]));
  return s;
}

std::vector<double> pulse_shape(int cycle, double duty) {
  std::vector<double> v(cycle, 0.0);
  const int harmonics = std::max(3, cycle / 3);
  for (int n = 1; n <= harmonics; ++n) {
    const double a = 2.0 / (n * kPi) * std::sin(n * kPi * duty);
    // A gentle roll-off keeps the top harmonics from folding back harshly at low output rates.
    const double soft = std::exp(-double(n) / harmonics * 1.5);
    for (int i = 0; i < cycle; ++i) v[i] += a * soft * std::cos(2 * kPi * n * (i + 0.5) / cycle);
  }
  normalise(v, 118);
  return v;
}

std::vector<double> triangle_shape(int cycle) {
  std::vector<double> v(cycle, 0.0);
  for (int n = 1; n <= 9; n += 2) {
    const double a = ((n / 2) % 2 ? -1.0 : 1.0) / (n * n);
    for (int i = 0; i < cycle; ++i) v[i] += a * std::sin(2 * kPi * n * i / cycle);
  }
  normalise(v, 120);
  return v;
}

Sample one_shot(std::vector<double> v) {
  normalise(v, 120);
  if (v.size() % 2) v.push_back(0);
  Sample s;
  for (double x : v) s.data.push_back(clip(x));
  // Silence to the end: the player stops 6 bytes before the data's end.
  for (int i = 0; i < 6; ++i) s.data.push_back(0);
  s.loop_words = 1;
  return s;
}

// Drums are made for a byte rate of 8363 a second (note C-2).
constexpr double kByteRate = 8363.4;

Sample kick() {
  std::vector<double> v(2600);
  double phase = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const double t = i / kByteRate;
    const double f = 45 + 140 * std::exp(-t / 0.035);
    phase += 2 * kPi * f / kByteRate;
    v[i] = std::sin(phase) * std::exp(-t / 0.13) * (t < 0.004 ? 1.5 : 1.0);
  }
  return one_shot(v);
}

Sample snare() {
  std::vector<double> v(2400);
  Noise noise(0x5EED);
  double lp = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const double t = i / kByteRate;
    lp = 0.6 * lp + 0.4 * noise.next();
    v[i] = lp * std::exp(-t / 0.07) + 0.6 * std::sin(2 * kPi * 185 * t) * std::exp(-t / 0.04);
  }
  return one_shot(v);
}

Sample hat(double decay) {
  std::vector<double> v(int(kByteRate * decay * 5) & ~1);
  Noise noise(0xCAFE);
  double last = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const double t = i / kByteRate;
    const double x = noise.next();
    v[i] = (x - last) * std::exp(-t / decay);
    last = x;
  }
  return one_shot(v);
}

// A bell: frequency modulation with a harmonic ratio, the brightness dying faster than the tone.
Sample bell(int cycle, double decay) {
  std::vector<double> v(int(cycle * 160));
  for (size_t i = 0; i < v.size(); ++i) {
    const double t = double(i) / cycle;  // in periods
    const double seconds = i / kByteRate;
    const double index = 2.2 * std::exp(-seconds / (decay * 0.25));
    v[i] = std::sin(2 * kPi * t + index * std::sin(2 * kPi * 4 * t)) * std::exp(-seconds / decay);
  }
  return one_shot(v);
}

// A plucked string (Karplus-Strong) one period of `cycle` bytes long.
Sample pluck(int cycle, double decay) {
  std::vector<double> v(cycle * 120);
  Noise noise(0x9A7);
  for (int i = 0; i < cycle; ++i) v[i] = noise.next();
  const double keep = std::pow(0.001, 1.0 / (decay * kByteRate));
  for (size_t i = cycle; i < v.size(); ++i) {
    v[i] = keep * 0.5 * (v[i - cycle] + v[i - cycle + 1 < i ? i - cycle + 1 : i - cycle]);
  }
  return one_shot(v);
}

// ---- The score ---------------------------------------------------------------------------------

struct Song {
  std::string title;
  std::map<int, Sample> samples;
  std::map<char, Drum> drums;
  std::vector<Pattern> patterns;
  std::vector<std::string> order;
};

int hex_digits(const std::string& s, size_t& i, int digits, const std::string& where) {
  int v = 0;
  for (int d = 0; d < digits; ++d) {
    if (i >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i]))) {
      throw Error(where + ": " + std::to_string(digits) + " hex digits expected");
    }
    v = v * 16 + std::stoi(std::string(1, s[i]), nullptr, 16);
    ++i;
  }
  return v;
}

int number(const std::string& s, size_t& i) {
  int v = 0;
  bool any = false;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    v = v * 10 + (s[i] - '0');
    ++i;
    any = true;
  }
  return any ? v : -1;
}

int note_index(char letter, bool sharp, int octave, const std::string& where) {
  static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  const int index = (octave - 1) * 12 + kSemitone[letter - 'a'] + (sharp ? 1 : 0);
  if (index < 0 || index >= 36) throw Error(where + ": note outside C-1 to B-3");
  return index;
}

struct Modifiers {
  int vibrato = -1, arpeggio = -1, tremolo = -1, porta = -1, up = -1, down = -1, vslide = -1;
  int volume = -1, raw = -1;
};

void put_effect(Cell& cell, int effect, int param, const std::string& where) {
  if (cell.effect >= 0 && !(cell.effect == effect && cell.param == param)) {
    throw Error(where + ": two effects on one row");
  }
  cell.effect = effect;
  cell.param = param;
}

// Writes the effect of the note's `k`-th row (0 = its first).
void note_row_effect(Cell& cell, const Modifiers& m, int k, const std::string& where) {
  if (k == 0 && m.raw >= 0) put_effect(cell, m.raw >> 8, m.raw & 0xFF, where);
  if (k == 0 && m.volume >= 0) put_effect(cell, 0xC, m.volume, where);
  if (m.porta >= 0) {
    if (m.vslide >= 0 && k > 0) {
      put_effect(cell, 0x5, m.vslide, where);
    } else {
      put_effect(cell, 0x3, k == 0 ? m.porta : 0, where);
    }
  } else if (m.vibrato >= 0) {
    if (m.vslide >= 0 && k > 0) {
      put_effect(cell, 0x6, m.vslide, where);
    } else {
      put_effect(cell, 0x4, m.vibrato, where);
    }
  } else if (m.vslide >= 0) {
    put_effect(cell, 0xA, m.vslide, where);
  }
  if (m.arpeggio >= 0) put_effect(cell, 0x0, m.arpeggio, where);
  if (m.tremolo >= 0) put_effect(cell, 0x7, m.tremolo, where);
  if (m.up >= 0) put_effect(cell, 0x1, m.up, where);
  if (m.down >= 0) put_effect(cell, 0x2, m.down, where);
}

Modifiers read_modifiers(const std::string& s, size_t& i, const std::string& where) {
  Modifiers m;
  for (;;) {
    if (i >= s.size()) return m;
    const char c = s[i];
    if (c == '~') {
      m.vibrato = hex_digits(s, ++i, 2, where);
    } else if (c == '&') {
      m.arpeggio = hex_digits(s, ++i, 2, where);
    } else if (c == '%') {
      m.tremolo = hex_digits(s, ++i, 2, where);
    } else if (c == '^') {
      m.porta = hex_digits(s, ++i, 2, where);
    } else if (c == '/') {
      m.up = hex_digits(s, ++i, 2, where);
    } else if (c == '\\') {
      m.down = hex_digits(s, ++i, 2, where);
    } else if (c == '=') {
      m.vslide = hex_digits(s, ++i, 2, where);
    } else if (c == 'v') {
      ++i;
      m.volume = number(s, i);
      if (m.volume < 0 || m.volume > 64) throw Error(where + ": volume 0 to 64 expected");
    } else if (c == ':') {
      m.raw = hex_digits(s, ++i, 3, where);
    } else {
      return m;
    }
  }
}

void compile_channel(Pattern& p, int ch, const Song& song, const std::string& where_base) {
  const std::string& s = p.text[ch];
  std::vector<Cell>& cells = p.channels[ch];
  cells.assign(p.rows, Cell{});
  int octave = 2, length = 4, sample = 1, row = 0;
  Modifiers last;  // of the note a hold continues
  int last_rows = 0;
  size_t i = 0;
  auto where = [&] {
    return where_base + " ch" + std::to_string(ch + 1) + " at row " + std::to_string(row);
  };
  auto need_rows = [&](int n) {
    if (row + n > p.rows)
      throw Error(where() + ": the notes run past the pattern's " + std::to_string(p.rows) +
                  " rows");
  };
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c)) || c == '|') {
      ++i;
    } else if (c == 'o') {
      ++i;
      octave = number(s, i);
      if (octave < 1 || octave > 3) throw Error(where() + ": octave 1 to 3 expected");
    } else if (c == '>') {
      ++octave;
      ++i;
    } else if (c == '<') {
      --octave;
      ++i;
    } else if (c == 'l') {
      ++i;
      length = number(s, i);
      if (length < 1) throw Error(where() + ": length expected");
    } else if (c == '@') {
      ++i;
      sample = number(s, i);
      if (!song.samples.count(sample))
        throw Error(where() + ": sample " + std::to_string(sample) + " is not defined");
    } else if ((c >= 'a' && c <= 'g') || c == 'r' || c == '_' ||
               std::isupper(static_cast<unsigned char>(c))) {
      ++i;
      bool sharp = false;
      if (c >= 'a' && c <= 'g' && i < s.size() && s[i] == '#') {
        sharp = true;
        ++i;
      }
      int n = number(s, i);
      if (n < 0) n = length;
      if (n == 0) throw Error(where() + ": a note of 0 rows");
      Modifiers m = read_modifiers(s, i, where());
      need_rows(n);
      if (c == '_') {
        // Hold: the sliding effects of the note before go on (not its first-row effects).
        Modifiers go_on = last;
        go_on.raw = -1;
        go_on.volume = -1;
        if (m.raw >= 0 || m.volume >= 0 || m.vibrato >= 0 || m.vslide >= 0) go_on = m;
        for (int k = 0; k < n; ++k)
          note_row_effect(cells[row + k], go_on, last_rows + k + 1, where());
        last_rows += n;
      } else if (c == 'r') {
        put_effect(cells[row], 0xC, 0, where());
        last = Modifiers{};
        last_rows = 0;
      } else {
        int index;
        int smp = sample;
        if (c >= 'a' && c <= 'g') {
          index = note_index(c, sharp, octave, where());
        } else {
          auto d = song.drums.find(c);
          if (d == song.drums.end())
            throw Error(where() + ": drum letter " + std::string(1, c) + " is not defined");
          index = d->second.note;
          smp = d->second.sample;
        }
        cells[row].period = kPeriods[index];
        cells[row].sample = smp;
        for (int k = 0; k < n; ++k) note_row_effect(cells[row + k], m, k, where());
        last = m;
        last_rows = n - 1;
      }
      row += n;
    } else {
      throw Error(where() + ": unexpected '" + std::string(1, c) + "'");
    }
  }
  if (row != p.rows) {
    throw Error(where() + ": the notes fill " + std::to_string(row) + " of the pattern's " +
                std::to_string(p.rows) + " rows");
  }
}

void finish_pattern(Pattern& p, const Song& song, const std::string& where) {
  for (int ch = 0; ch < 4; ++ch) {
    if (p.given[ch]) {
      compile_channel(p, ch, song, where);
    } else {
      p.channels[ch].assign(p.rows, Cell{});
    }
  }
  if (p.rows < kRows) p.fx.emplace_back(p.rows - 1, 0xD00);
  for (const auto& [row, effect] : p.fx) {
    if (row < 0 || row >= p.rows)
      throw Error(where + ": fx row " + std::to_string(row) + " outside the pattern");
    bool placed = false;
    for (int ch = 3; ch >= 0 && !placed; --ch) {
      Cell& cell = p.channels[ch][row];
      if (cell.effect < 0) {
        cell.effect = effect >> 8;
        cell.param = effect & 0xFF;
        placed = true;
      }
    }
    if (!placed)
      throw Error(where + ": no free effect column for fx at row " + std::to_string(row));
  }
}

std::map<std::string, std::string> key_values(std::istringstream& in) {
  std::map<std::string, std::string> kv;
  std::string word;
  while (in >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) throw Error("key=value expected, not '" + word + "'");
    kv[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return kv;
}

double get(const std::map<std::string, std::string>& kv, const std::string& key, double fallback) {
  auto it = kv.find(key);
  return it == kv.end() ? fallback : std::stod(it->second);
}

Sample make_sample(const std::string& kind, const std::map<std::string, std::string>& kv) {
  const int cycle = int(get(kv, "cycle", 32));
  if (cycle != 16 && cycle != 32 && cycle != 64) throw Error("cycle must be 16, 32 or 64");
  Sample s;
  if (kind == "pulse") {
    s = looped_wave(pulse_shape(cycle, get(kv, "duty", 50) / 100.0));
  } else if (kind == "triangle") {
    s = looped_wave(triangle_shape(cycle));
  } else if (kind == "kick") {
    s = kick();
  } else if (kind == "snare") {
    s = snare();
  } else if (kind == "hat") {
    s = hat(get(kv, "decay", 0.02));
  } else if (kind == "bell") {
    s = bell(cycle, get(kv, "decay", 0.5));
  } else if (kind == "pluck") {
    s = pluck(cycle, get(kv, "decay", 0.6));
  } else {
    throw Error("unknown sample kind '" + kind + "'");
  }
  s.volume = int(get(kv, "volume", 64));
  if (s.volume < 0 || s.volume > 64) throw Error("volume 0 to 64 expected");
  return s;
}

Song read_score(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw Error("cannot open " + path);
  Song song;
  std::string line;
  int line_number = 0;
  int current = -1;  // index of the pattern being read
  std::string current_where;
  auto close_pattern = [&] {
    if (current >= 0) finish_pattern(song.patterns[current], song, current_where);
    current = -1;
  };
  while (std::getline(in, line)) {
    ++line_number;
    const std::string where = path + ":" + std::to_string(line_number);
    try {
      const size_t hash = line.find('#');
      // '#' after a note letter is a sharp: comments start with "# " or at the line's start.
      size_t comment = std::string::npos;
      for (size_t k = hash; k != std::string::npos; k = line.find('#', k + 1)) {
        if (k == 0 || line[k - 1] == ' ' || line[k - 1] == '\t') {
          comment = k;
          break;
        }
      }
      if (comment != std::string::npos) line = line.substr(0, comment);
      std::istringstream words(line);
      std::string head;
      if (!(words >> head)) continue;
      if (head == "title") {
        std::getline(words >> std::ws, song.title);
      } else if (head == "sample") {
        int n;
        std::string name, kind;
        if (!(words >> n >> name >> kind) || n < 1 || n > 31)
          throw Error("sample N NAME KIND expected");
        Sample s = make_sample(kind, key_values(words));
        s.name = name;
        song.samples[n] = s;
      } else if (head == "drums") {
        std::string item;
        while (words >> item) {
          // L=N or L=N:NOTE (NOTE like c2 or f#3)
          if (item.size() < 3 || item[1] != '=' ||
              !std::isupper(static_cast<unsigned char>(item[0]))) {
            throw Error("drum L=N[:NOTE] expected, not '" + item + "'");
          }
          Drum d;
          size_t k = 2;
          d.sample = number(item, k);
          if (!song.samples.count(d.sample))
            throw Error("drum sample " + std::to_string(d.sample) + " is not defined");
          if (k < item.size() && item[k] == ':') {
            ++k;
            const char letter = item[k++];
            bool sharp = false;
            if (k < item.size() && item[k] == '#') {
              sharp = true;
              ++k;
            }
            d.note = note_index(letter, sharp, number(item, k), where);
          }
          song.drums[item[0]] = d;
        }
      } else if (head == "pattern") {
        close_pattern();
        Pattern p;
        if (!(words >> p.name)) throw Error("pattern NAME expected");
        int rows;
        if (words >> rows) {
          if (rows < 1 || rows > kRows) throw Error("a pattern has 1 to 64 rows");
          p.rows = rows;
        }
        for (const Pattern& other : song.patterns) {
          if (other.name == p.name) throw Error("pattern " + p.name + " defined twice");
        }
        song.patterns.push_back(p);
        current = int(song.patterns.size()) - 1;
        current_where = where + " pattern " + p.name;
      } else if (head.size() == 4 && head.compare(0, 2, "ch") == 0 && head[3] == ':' &&
                 head[2] >= '1' && head[2] <= '4') {
        if (current < 0) throw Error("notes outside a pattern");
        const int ch = head[2] - '1';
        std::string rest;
        std::getline(words, rest);
        song.patterns[current].text[ch] += ' ' + rest;
        song.patterns[current].given[ch] = true;
      } else if (head == "fx:") {
        if (current < 0) throw Error("fx outside a pattern");
        std::string r, e;
        while (words >> r >> e) {
          size_t k = 0;
          const int effect = hex_digits(e, k, 3, where);
          song.patterns[current].fx.emplace_back(std::stoi(r), effect);
        }
      } else if (head == "order") {
        close_pattern();
        std::string name;
        while (words >> name) song.order.push_back(name);
      } else {
        throw Error("unknown line '" + head + "'");
      }
    } catch (const Error& e) {
      const std::string what = e.what();
      throw Error(what.rfind(path, 0) == 0 ? what : where + ": " + what);
    } catch (const std::exception& e) {
      throw Error(where + ": " + e.what());
    }
  }
  close_pattern();
  if (song.order.empty() || song.order.size() > 128)
    throw Error(path + ": the order needs 1 to 128 patterns");
  return song;
}

// ---- The module file ---------------------------------------------------------------------------

void put_text(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t size) {
  for (size_t i = 0; i < size && i < text.size(); ++i) out[at + i] = uint8_t(text[i]);
}

void put16(std::vector<uint8_t>& out, size_t at, int v) {
  out[at] = uint8_t(v >> 8);
  out[at + 1] = uint8_t(v);
}

std::vector<uint8_t> module_bytes(const Song& song) {
  std::vector<uint8_t> out(1084, 0);
  put_text(out, 0, song.title, 20);
  for (const auto& [n, s] : song.samples) {
    const size_t h = 20 + 30 * (n - 1);
    put_text(out, h, s.name, 22);
    if (s.data.size() / 2 > 65535) throw Error("sample " + s.name + " is too long");
    put16(out, h + 22, int(s.data.size() / 2));
    out[h + 24] = 0;
    out[h + 25] = uint8_t(s.volume);
    put16(out, h + 26, s.loop_start);
    put16(out, h + 28, s.loop_words);
  }
  out[950] = uint8_t(song.order.size());
  out[951] = 127;
  for (size_t i = 0; i < song.order.size(); ++i) {
    size_t index = song.patterns.size();
    for (size_t p = 0; p < song.patterns.size(); ++p) {
      if (song.patterns[p].name == song.order[i]) index = p;
    }
    if (index == song.patterns.size())
      throw Error("order names an unknown pattern '" + song.order[i] + "'");
    out[952 + i] = uint8_t(index);
  }
  std::memcpy(out.data() + 1080, "M.K.", 4);
  for (const Pattern& p : song.patterns) {
    for (int row = 0; row < kRows; ++row) {
      for (int ch = 0; ch < 4; ++ch) {
        Cell c = row < p.rows ? p.channels[ch][row] : Cell{};
        const int effect = c.effect < 0 ? 0 : c.effect;
        out.push_back(uint8_t((c.sample & 0x10) | (c.period >> 8)));
        out.push_back(uint8_t(c.period));
        out.push_back(uint8_t(((c.sample & 0x0F) << 4) | effect));
        out.push_back(uint8_t(c.param));
      }
    }
  }
  for (int n = 1; n <= 31; ++n) {
    auto it = song.samples.find(n);
    if (it == song.samples.end()) continue;
    for (int8_t b : it->second.data) out.push_back(uint8_t(b));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: modcompose SCORE OUT.MUS\n");
    return 2;
  }
  try {
    const Song song = read_score(argv[1]);
    const std::vector<uint8_t> bytes = module_bytes(song);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw Error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "modcompose: %s\n", e.what());
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
