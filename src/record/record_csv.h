// Reading the record's two CSV files (schema.h: kLevelFile, one row per level run, and
// kAnswerFile, one row per judged answer) into typed rows, whose fields carry the names of their
// columns. The reader takes the files as
// written by any version: a byte-order mark or none, CRLF or LF, columns found by their header
// name (extra ones ignored, the device's columns of later versions taken when there, a header
// repeated further down taken again), and a damaged row
// (cut short, a field that does not parse) skipped and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "record/csv.h"
#include "record/schema.h"

namespace kbrecord {

// Seconds since 1970-01-01 UTC of a time as the record writes it, ISO 8601 with seconds and a
// UTC offset ("2026-12-25T09:30:05+07:00", also "Z"). False when `text` is not such a time.
bool parse_iso_time(std::string_view text, int64_t& seconds);

struct LevelRow {
  std::string mulai;  // start time as written (joins the answer rows)
  int64_t start = 0;  // the same in seconds since 1970 UTC
  std::string murid;
  int tingkat = 0;             // 1-4
  int jenis = 0;               // kbnotes::kJenisHasil | kJenisFaktor
  int susunan = 0;             // kbnotes::kSusunanMenurun | kSusunanMendatar
  int jumlah_soal = 0;         // questions of the level
  int dijawab = 0;             // answers judged
  int benar = 0;               // right answers
  int nilai = 0;               // score band 1-4, 0 when the level did not reach its end
  double detik = 0;            // virtual seconds from the level's start to its end
  std::string akhir;           // kAkhirSelesai | kAkhirEsc | kAkhirBerhenti (another word is kept)
  std::string perangkat;       // the device's id, "" in a file of the earlier columns
  std::string nama_perangkat;  // the device's label, likewise
};

struct AnswerRow {
  std::string mulai;
  int64_t start = 0;
  std::string murid;
  int tingkat = 0, jenis = 0, susunan = 0;
  int no = 0;
  std::string soal;  // the question as shown, "7 x ? = 56"
  bool benar = false;
  std::string jawaban;  // the answer typed, as written
  double detik = 0;
  int64_t a = 0, b = 0, c = 0;            // the question is a op b = c
  int op = kbnotes::kOpKali;              // the note's number: kOpKali | kOpBagi
  int ditanya = kbnotes::kDitanyaC;       // kDitanyaA | kDitanyaB | kDitanyaC
  std::string waktu;                      // when it was judged, as written ("" when not there)
  std::string perangkat, nama_perangkat;  // as in LevelRow
};

struct ReadCounts {
  std::size_t rows = 0;       // rows taken
  std::size_t damaged = 0;    // rows skipped as damaged
  std::size_t too_large = 0;  // of them, rows past the reader's bounds (csv.h: kMaxFieldBytes)
  bool header = false;        // a header with every column needed was found
};

// Reads one file's text, handing each good row to `take`. A text without a usable header
// counts every record as damaged.
ReadCounts read_level_rows(std::string_view text, const std::function<void(const LevelRow&)>& take);
ReadCounts read_answer_rows(std::string_view text,
                            const std::function<void(const AnswerRow&)>& take);

}  // namespace kbrecord
