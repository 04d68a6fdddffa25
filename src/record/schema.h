// The record's files: their names, their columns in order, and the words and symbols their
// fields hold. The writer (record.h) makes its header rows and rows from these, the reader
// (record_csv.h) finds its columns by these names; the numbers of tingkat, jenis, susunan, op,
// ditanya and nilai are the level notes' (notes/level_notes.h), as the program gives them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "notes/level_notes.h"

namespace kbrecord {

// One row per level run, and one per judged answer.
inline constexpr std::string_view kLevelFile = "catatan-tingkat.csv";
inline constexpr std::string_view kAnswerFile = "catatan-jawaban.csv";
inline constexpr std::array<std::string_view, 2> kFiles = {kLevelFile, kAnswerFile};
// The columns the earlier record had (all but the device's two), which a file needs to be read.
inline constexpr std::size_t kLevelColumnsNeeded = 11;
inline constexpr std::size_t kAnswerColumnsNeeded = 17;

// A record folder shared by several devices holds a folder of its own per device, named this
// and the device's id (device.h), each written by its device alone.
inline constexpr std::string_view kDeviceFolderPrefix = "perangkat-";

// The columns of the level file, by position. New columns only ever come at the end, so that a
// spreadsheet of an earlier file lines up, and the reader takes files without them.
enum LevelColumn : std::size_t {
  kLevelMulai,          // the level's start, ISO 8601 with the UTC offset (joins the answer rows)
  kLevelMurid,          // the pupil, "" for none
  kLevelTingkat,        // 1-4
  kLevelJenis,          // kbnotes::kJenisHasil | kJenisFaktor
  kLevelSusunan,        // kbnotes::kSusunanMenurun | kSusunanMendatar
  kLevelJumlahSoal,     // the level's questions
  kLevelDijawab,        // answers judged
  kLevelBenar,          // right answers
  kLevelNilai,          // score band 1-4; empty when the level did not come to its end
  kLevelDetik,          // seconds from the start to the end, "12.3"
  kLevelAkhir,          // how the level ended: kAkhir*
  kLevelPerangkat,      // the device it was played on: its id (device.h), "" in older records
  kLevelNamaPerangkat,  // the device's label, as its user names it
  // For a spreadsheet, which reads neither a stamp with its offset nor "12.3" under a locale
  // with a decimal comma: the local date and time of day mulai shows, and detik in tenths.
  kLevelTanggal,          // "2026-12-25"
  kLevelJam,              // "09:30:05"
  kLevelPersepuluhDetik,  // "123" for detik "12.3"
  kLevelColumnCount
};
inline constexpr std::array<std::string_view, kLevelColumnCount> kLevelColumns = {
    "mulai",          "murid",   "tingkat", "jenis",           "susunan", "jumlah_soal",
    "dijawab",        "benar",   "nilai",   "detik",           "akhir",   "perangkat",
    "nama_perangkat", "tanggal", "jam",     "persepuluh_detik"};

// The columns of the answer file, by position.
enum AnswerColumn : std::size_t {
  kAnswerWaktu,  // when the answer was judged
  kAnswerMulai,  // the level's start, as in its level row
  kAnswerMurid,
  kAnswerTingkat,
  kAnswerJenis,
  kAnswerSusunan,
  kAnswerNo,            // the question's number in the level, from 1
  kAnswerSoal,          // the question as shown, "7 x ? = 56"
  kAnswerJawabanBenar,  // the number asked for
  kAnswerJawaban,       // the digits typed
  kAnswerBenar,         // kBenarYa | kBenarTidak
  kAnswerDetik,         // seconds from the question to the answer
  kAnswerA,             // the question is a op b = c
  kAnswerOp,            // op_symbol
  kAnswerB,
  kAnswerC,
  kAnswerDitanya,        // ditanya_letter
  kAnswerPerangkat,      // as kLevelPerangkat
  kAnswerNamaPerangkat,  // as kLevelNamaPerangkat
  // As the level file's: the date and time of day of waktu, detik in tenths.
  kAnswerTanggal,
  kAnswerJam,
  kAnswerPersepuluhDetik,
  kAnswerColumnCount
};
inline constexpr std::array<std::string_view, kAnswerColumnCount> kAnswerColumns = {
    "waktu",
    "mulai",
    "murid",
    "tingkat",
    "jenis",
    "susunan",
    "no",
    "soal",
    "jawaban_benar",
    "jawaban",
    "benar",
    "detik",
    "a",
    "op",
    "b",
    "c",
    "ditanya",
    "perangkat",
    "nama_perangkat",
    "tanggal",
    "jam",
    "persepuluh_detik"};

static_assert(kLevelColumnsNeeded == kLevelPerangkat && kAnswerColumnsNeeded == kAnswerPerangkat);

// akhir: how a level run ended.
inline constexpr std::string_view kAkhirSelesai = "selesai";    // at its result screen
inline constexpr std::string_view kAkhirEsc = "esc";            // left with Esc, then its result
inline constexpr std::string_view kAkhirBerhenti = "berhenti";  // the run stopped inside it

// benar of an answer row.
inline constexpr std::string_view kBenarYa = "ya";
inline constexpr std::string_view kBenarTidak = "tidak";

// op and ditanya as the answer row writes them: the note's numbers as a symbol and a letter.
constexpr char op_symbol(int32_t op) { return op == kbnotes::kOpKali ? 'x' : ':'; }
constexpr char ditanya_letter(int32_t ditanya) {
  return ditanya == kbnotes::kDitanyaA ? 'a' : ditanya == kbnotes::kDitanyaB ? 'b' : 'c';
}

}  // namespace kbrecord
