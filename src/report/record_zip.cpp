#include "report/record_zip.h"

#include <zlib.h>

#include <cstdint>

#include "record/schema.h"

namespace kbreport {

namespace {

uint32_t le16(std::string_view b, std::size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
uint32_t le32(std::string_view b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

bool inflate_raw(std::string_view in, std::size_t size, std::string& out) {
  out.assign(size, '\0');
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  const bool whole = status == Z_STREAM_END && z.total_out == size;
  inflateEnd(&z);
  return whole;
}

}  // namespace

bool looks_like_zip(std::string_view b) {
  return b.size() >= 4 && b[0] == 'P' && b[1] == 'K' &&
         ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6));
}

std::optional<ZipRecord> read_record_zip(std::string_view b, std::string& error) {
  // The end of the central directory: its 22 bytes and a comment of up to 64 KiB, from the end.
  constexpr std::size_t kEnd = 22;
  if (b.size() < kEnd || b.size() > UINT32_MAX) {
    error = "bukan arsip ZIP";
    return std::nullopt;
  }
  std::size_t end = std::string_view::npos;
  for (std::size_t at = b.size() - kEnd + 1; at-- > 0 && b.size() - at <= kEnd + 65535;) {
    if (le32(b, at) == 0x06054b50 && at + kEnd + le16(b, at + 20) == b.size()) {
      end = at;
      break;
    }
  }
  if (end == std::string_view::npos) {
    error = "bukan arsip ZIP (akhir direktorinya tidak ada)";
    return std::nullopt;
  }
  const std::size_t entries = le16(b, end + 10);
  std::size_t at = le32(b, end + 16);
  ZipRecord record;
  for (std::size_t i = 0; i < entries; ++i) {
    if (at + 46 > end || le32(b, at) != 0x02014b50) {
      error = "arsip ZIP rusak";
      return std::nullopt;
    }
    const uint32_t method = le16(b, at + 10), packed = le32(b, at + 20), size = le32(b, at + 24);
    const uint32_t name_length = le16(b, at + 28), extra = le16(b, at + 30),
                   comment = le16(b, at + 32), local = le32(b, at + 42);
    if (at + 46 + name_length > end) {
      error = "arsip ZIP rusak";
      return std::nullopt;
    }
    std::string_view name = b.substr(at + 46, name_length);
    at += 46 + name_length + extra + comment;
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
      name.remove_prefix(slash + 1);
    std::optional<std::string>* into = name == kbrecord::kLevelFile    ? &record.levels_csv
                                       : name == kbrecord::kAnswerFile ? &record.answers_csv
                                                                       : nullptr;
    if (!into) continue;
    const std::string shown(name);
    if (local + std::size_t{30} > b.size() || le32(b, local) != 0x04034b50) {
      error = shown + ": arsip ZIP rusak";
      return std::nullopt;
    }
    const std::size_t data = local + std::size_t{30} + le16(b, local + 26) + le16(b, local + 28);
    if (data + packed > b.size()) {
      error = shown + ": arsip ZIP terpotong";
      return std::nullopt;
    }
    if (size > kMaxZipEntryBytes) {
      error = shown + ": terlalu besar";
      return std::nullopt;
    }
    const std::string_view bytes = b.substr(data, packed);
    std::string text;
    if (method == 0) {
      if (packed != size) {
        error = shown + ": arsip ZIP rusak";
        return std::nullopt;
      }
      text.assign(bytes);
    } else if (method == 8) {
      if (!inflate_raw(bytes, size, text)) {
        error = shown + ": isinya rusak";
        return std::nullopt;
      }
    } else {
      error = shown + ": cara pemadatan " + std::to_string(method) + " tidak dikenal";
      return std::nullopt;
    }
    *into = std::move(text);
  }
  return record;
}

}  // namespace kbreport
