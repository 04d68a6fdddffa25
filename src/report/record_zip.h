// The file the web page shares ("Kirim ke guru"): a ZIP archive holding the record's two CSV
// files, catatan-tingkat.csv and catatan-jawaban.csv (in any folder of the archive), each stored
// (method 0) or deflated (method 8). Native only: the page unzips in its own script.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kbreport {

// An entry larger than this, unpacked, is refused (a damaged or hostile archive).
inline constexpr std::size_t kMaxZipEntryBytes = std::size_t{512} << 20;

struct ZipRecord {
  std::optional<std::string> levels_csv, answers_csv;
};

// The two files of an archive's bytes; nullopt with a message in `error` when it is no ZIP
// archive, an entry is damaged, of another method or too large. An archive without either file
// gives a ZipRecord with neither.
std::optional<ZipRecord> read_record_zip(std::string_view bytes, std::string& error);

// True for bytes that start as a ZIP archive does ("PK\3\4", or an empty one's "PK\5\6").
bool looks_like_zip(std::string_view bytes);

}  // namespace kbreport
