#include "picker/picker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pc.h"

namespace {

constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
constexpr uint8_t kScanPageUp = 0x49, kScanPageDown = 0x51;

// The set-up dialogs' colours on their blue screen.
constexpr uint8_t kBlue = 1;
constexpr uint8_t kTitleColour = 4;
constexpr uint8_t kNameColours[3] = {3, 2, 6};
constexpr uint8_t kHintColour = 7;
constexpr uint8_t kAnswerColour = 5;

constexpr int kFirstNameRow = 5;
constexpr int kNameColumn = 20;
constexpr int kPageRow = 21;
constexpr int kAnswerRow = 22;
constexpr int kHintRow = 24;
constexpr int kMaxDigits = 3;
constexpr int kMaxNames = 999;

const char kTitle[] = "Siapa yang bermain ?";
const char kAnswerLabel[] = "Nomor Anda : [   ]";
const char kHint[] = "Ketik nomor Anda lalu Enter.  Esc: bermain tanpa nama.";
const char kPagesHint[] = "Tombol panah: halaman lain";

void put_text(int column, int row, const char* text, uint8_t colour) {
  con_goto(column, row);
  con_set_text_colour(colour);
  for (const char* c = text; *c != 0; ++c) con_putch(*c);
}

void put_centred(int row, const char* text, uint8_t colour) {
  put_text(41 - static_cast<int>(std::strlen(text)) / 2, row, text, colour);
}

int answer_column() { return 41 - static_cast<int>(std::strlen(kAnswerLabel)) / 2 + 14; }

void draw_page(const std::vector<std::string>& names, int count, int page, int pages) {
  con_set_background(kBlue);
  con_clear();
  put_centred(3, kTitle, kTitleColour);
  const int first = page * kPickerNamesPerPage;
  for (int i = 0; i < kPickerNamesPerPage && first + i < count; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%3d) %.40s", first + i + 1,
                  names[static_cast<size_t>(first) + static_cast<size_t>(i)].c_str());
    put_text(kNameColumn, kFirstNameRow + i, line, kNameColours[i % 3]);
  }
  if (pages > 1) {
    char text[80];
    std::snprintf(text, sizeof text, "Halaman %d dari %d.  %s", page + 1, pages, kPagesHint);
    put_centred(kPageRow, text, kHintColour);
  }
  put_centred(kAnswerRow, kAnswerLabel, kAnswerColour);
  put_centred(kHintRow, kHint, kHintColour);
}

void draw_entry(const char* digits) {
  char field[kMaxDigits + 1];
  std::snprintf(field, sizeof field, "%-3s", digits);
  put_text(answer_column(), kAnswerRow, field, kAnswerColour);
  con_goto(answer_column() + static_cast<int>(std::strlen(digits)), kAnswerRow);
}

// The text screen as the machine starts: grey on black, empty, the cursor at the top left.
void leave_screen() {
  con_set_background(0);
  con_set_text_colour(7);
  bios_set_video_mode(3);
}

}  // namespace

int pick_pupil(const std::vector<std::string>& names) {
  const int count = std::min(static_cast<int>(names.size()), kMaxNames);
  if (count == 0) return 0;
  const int pages = (count + kPickerNamesPerPage - 1) / kPickerNamesPerPage;
  int page = 0;
  char digits[kMaxDigits + 1] = {};
  int typed = 0;
  draw_page(names, count, page, pages);
  draw_entry(digits);
  for (;;) {
    const uint8_t key = key_read();
    if (key >= '0' && key <= '9') {
      if (typed < kMaxDigits && !(typed == 0 && key == '0')) {
        digits[typed++] = static_cast<char>(key);
        digits[typed] = 0;
      } else {
        con_putch(7);
      }
    } else if (key == kKeyBackspace) {
      if (typed > 0) digits[--typed] = 0;
    } else if (key == kKeyEnter) {
      const int chosen = typed > 0 ? std::atoi(digits) : 0;
      if (chosen >= 1 && chosen <= count) {
        leave_screen();
        return chosen;
      }
      con_putch(7);
    } else if (key == kKeyEscape) {
      leave_screen();
      return 0;
    } else if (key == 0) {
      const uint8_t scan = key_read();
      const int before = page;
      if (scan == kScanDown || scan == kScanRight || scan == kScanPageDown) {
        page = (page + 1) % pages;
      } else if (scan == kScanUp || scan == kScanLeft || scan == kScanPageUp) {
        page = (page + pages - 1) % pages;
      }
      if (page != before) draw_page(names, count, page, pages);
    } else {
      con_putch(7);
    }
    draw_entry(digits);
  }
}
