#include "recorder/recorder.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/error_text.h"
#include "host/host_files.h"
#include "host/safe_write.h"

namespace kbrecord {

namespace fs = std::filesystem;

namespace {

bool locked(const std::error_code& ec) { return ec == std::errc::operation_would_block; }

}  // namespace

DirectoryRecordSink::Waiting& DirectoryRecordSink::waiting_for(std::string_view file,
                                                               std::string_view header) {
  for (Waiting& w : waiting_) {
    if (w.file == file) return w;
  }
  waiting_.push_back({std::string(file), std::string(kBom) + std::string(header), {}, 0});
  return waiting_.back();
}

std::error_code DirectoryRecordSink::flush(Waiting& w) {
  if (w.count == 0) return {};
  kbhost::AppendOptions options;
  options.wait_for_lock = false;
  options.require_header = true;
  kbhost::AppendOutcome outcome;
  const std::error_code ec = kbhost::append_whole(directory_ / fs::path(w.file), w.rows, w.header,
                                                  options, &outcome);
  if (outcome.rows_cut > 0) {
    rows_cut_ += outcome.rows_cut;
    cut_in_ = place(w.file);
  }
  if (!ec) {
    waiting_rows_ -= w.count;
    w.rows.clear();
    w.count = 0;
    open_to_group(w.file);
  }
  return ec;
}

void DirectoryRecordSink::open_to_group(const std::string& file) {
  if (!group_may_read_ || std::find(opened_.begin(), opened_.end(), file) != opened_.end()) return;
  opened_.push_back(file);
  const fs::path path = directory_ / fs::path(file);
  std::error_code ignored;
  if (fs::is_regular_file(fs::symlink_status(path, ignored))) {
    fs::permissions(path, fs::perms::group_read, fs::perm_options::add, ignored);
  }
}

std::error_code DirectoryRecordSink::append(std::string_view file, std::string_view row,
                                            std::string_view header) {
  if (directory_.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  if (!directory_made_) {
    if (std::error_code ec = kbhost::make_private_directory(directory_)) return ec;
    directory_made_ = true;
    if (group_may_read_) {
      std::error_code ignored;
      fs::permissions(directory_, fs::perms::group_read | fs::perms::group_exec,
                      fs::perm_options::add, ignored);
    }
  }
  if (waiting_rows_ >= kMaxWaitingRows) {
    // Held too long: the waiting rows may still go, this one is not kept.
    for (Waiting& w : waiting_) (void)flush(w);
    if (waiting_rows_ >= kMaxWaitingRows)
      return std::make_error_code(std::errc::operation_would_block);
  }
  Waiting& w = waiting_for(file, header);
  w.rows.append(row);
  ++w.count;
  ++waiting_rows_;
  const std::error_code ec = flush(w);
  if (!ec || locked(ec)) return {};  // written, or waiting for the lock
  // Not written for another reason: this row is not kept (earlier ones keep waiting).
  w.rows.resize(w.rows.size() - row.size());
  --w.count;
  --waiting_rows_;
  return ec;
}

DirectoryRecordSink::~DirectoryRecordSink() {
  std::string ignored;
  if (waiting_rows_ > 0) (void)finish(ignored);
}

int DirectoryRecordSink::finish(std::string& why) {
  why.clear();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitAtEndMs);
  int lost = 0;
  for (Waiting& w : waiting_) {
    std::error_code ec = flush(w);
    while (locked(ec) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ec = flush(w);
    }
    if (!ec) continue;
    lost += static_cast<int>(w.count);
    if (why.empty()) {
      why = place(w.file) + ": " +
            (locked(ec) ? std::string("berkas sedang dikunci program lain")
                        : kbhost::error_text(ec));
    }
    waiting_rows_ -= w.count;
    w.rows.clear();
    w.count = 0;
  }
  return lost;
}

std::string DirectoryRecordSink::notice() const {
  if (rows_cut_ == 0) return {};
  return std::to_string(rows_cut_) + " baris yang terpotong oleh program sebelumnya dibuang dari " +
         cut_in_;
}

std::string DirectoryRecordSink::place(std::string_view file) const {
  if (directory_.empty()) return "(tidak ada folder catatan)";
  return kbhost::utf8_from_path(directory_ / fs::path(std::string(file)));
}

}  // namespace kbrecord
