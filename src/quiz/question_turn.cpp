// One question on the screen: the band opening, the question in the quiz font in the horizontal
// or the vertical column form, and the answer entry.
#include <cstdint>
#include <cstring>

#include "assets/assets.h"
#include "gfx/modex.h"
#include "platform/pc.h"
#include "quiz/quiz.h"

namespace {

constexpr int kRuleColor = 255;

// Horizontal layout, row 109: the x of the five items for type '1', type '2' with a hidden and
// type '2' with b hidden, per level.
enum Form { kResultAsked = 0, kAHidden = 1, kBHidden = 2 };
constexpr int kHorizontalX[4][3][5] = {
    {{59, 89, 119, 149, 179}, {59, 149, 179, 209, 239}, {59, 89, 119, 209, 239}},
    {{39, 89, 119, 169, 199}, {39, 129, 159, 209, 239}, {39, 89, 119, 209, 239}},
    {{26, 93, 120, 187, 214}, {26, 113, 140, 207, 234}, {26, 93, 120, 207, 234}},
    {{9, 94, 119, 204, 229}, {9, 94, 119, 204, 229}, {9, 94, 119, 204, 229}},
};
constexpr int kHorizontalY = 109;

// Steps of the horizontal band's opening per level: columns kBandCentreX - k and
// kBandCentreX + k.
constexpr int kHorizontalOpenSteps[4] = {110, 130, 140, 156};

// Vertical layout (the written column form), the same in every level: the rows of the first
// number, the second number, the rule and the result; numbers end at column
// kVerticalNumbersEnd - 1; "????" and the answer field begin at kVerticalFieldX, where the rule
// begins; the operator stands beside the rule.
constexpr int kVerticalFirstY = 75;
constexpr int kVerticalSecondY = 105;
constexpr int kVerticalRuleY = 135;
constexpr int kVerticalResultY = 145;
constexpr int kVerticalFieldX = 107;
constexpr int kVerticalNumbersEnd = 187;
constexpr int kVerticalOperatorX = 192;
constexpr int kVerticalOperatorY = 126;
// The vertical band's opening: rows kBandCentreY - k and kBandCentreY + k for k up to
// kVerticalOpenLastStep.
constexpr int kVerticalOpenLastStep = 54;

// The quiz font's characters are kGlyphWidth pixels apart; the answer field is four of them
// wide and one high.
constexpr int kGlyphWidth = 20;
constexpr int kFieldWidth = 4 * kGlyphWidth;
constexpr int kFieldHeight = 20;

constexpr char kPlaceholder[] = "????";

bool horizontal() { return quiz.options.layout == '2'; }

Form question_form() {
  if (quiz.options.question_type != '2') return kResultAsked;
  return quiz.question.missing < 10 ? kAHidden : kBHidden;
}

void draw_item(const char* text, int x, int y) {
  draw_quiz_text(text, static_cast<int>(std::strlen(text)), x, y);
}

// A number of the column form ends at column kVerticalNumbersEnd - 1.
void draw_right_aligned(const char* text, int y) {
  draw_item(text, kVerticalNumbersEnd - kGlyphWidth * static_cast<int>(std::strlen(text)), y);
}

void draw_horizontal_question() {
  const Form form = question_form();
  const int* x = kHorizontalX[quiz.current_level - 1][form];
  const char* op = quiz.question.operation == 1 ? "x" : "^";
  switch (form) {
    case kResultAsked:
      draw_item(quiz.question.a_text, x[0], kHorizontalY);
      draw_item(op, x[1], kHorizontalY);
      draw_item(quiz.question.b_text, x[2], kHorizontalY);
      draw_item("=", x[3], kHorizontalY);
      draw_item(kPlaceholder, x[4], kHorizontalY);
      quiz.field_x = x[4];
      break;
    case kAHidden:
      draw_item(kPlaceholder, x[0], kHorizontalY);
      draw_item(op, x[1], kHorizontalY);
      draw_item(quiz.question.b_text, x[2], kHorizontalY);
      draw_item("=", x[3], kHorizontalY);
      draw_item(quiz.question.result_text, x[4], kHorizontalY);
      quiz.field_x = x[0];
      break;
    case kBHidden:
      draw_item(quiz.question.a_text, x[0], kHorizontalY);
      draw_item(op, x[1], kHorizontalY);
      draw_item(kPlaceholder, x[2], kHorizontalY);
      draw_item("=", x[3], kHorizontalY);
      draw_item(quiz.question.result_text, x[4], kHorizontalY);
      quiz.field_x = x[2];
      break;
  }
  quiz.field_y = kHorizontalY;
}

void draw_vertical_question() {
  const Form form = question_form();
  const char* op = quiz.question.operation == 1 ? "x" : "^";
  quiz.field_x = kVerticalFieldX;
  if (form == kAHidden) {
    draw_item(kPlaceholder, kVerticalFieldX, kVerticalFirstY);
    quiz.field_y = kVerticalFirstY;
  } else {
    draw_right_aligned(quiz.question.a_text, kVerticalFirstY);
  }
  if (form == kBHidden) {
    draw_item(kPlaceholder, kVerticalFieldX, kVerticalSecondY);
    quiz.field_y = kVerticalSecondY;
  } else {
    draw_right_aligned(quiz.question.b_text, kVerticalSecondY);
  }
  vga_line(kVerticalFieldX, kVerticalRuleY, kVerticalNumbersEnd, kVerticalRuleY, kRuleColor);
  draw_item(op, kVerticalOperatorX, kVerticalOperatorY);
  if (form == kResultAsked) {
    draw_item(kPlaceholder, kVerticalFieldX, kVerticalResultY);
    quiz.field_y = kVerticalResultY;
  } else {
    draw_right_aligned(quiz.question.result_text, kVerticalResultY);
  }
}

}  // namespace

void open_question_band() {
  if (horizontal()) {
    const int steps = kHorizontalOpenSteps[quiz.current_level - 1];
    for (int k = 0; k < steps; ++k) {
      vga_wait_retrace();
      vga_line(kBandCentreX - k, kHorizontalBandTop, kBandCentreX - k, kHorizontalBandBottom,
               kBandColour);
      vga_line(kBandCentreX + k, kHorizontalBandTop, kBandCentreX + k, kHorizontalBandBottom,
               kBandColour);
    }
  } else {
    for (int k = 0; k <= kVerticalOpenLastStep; ++k) {
      vga_wait_retrace();
      vga_line(kVerticalBandLeft, kBandCentreY - k, kVerticalBandRight, kBandCentreY - k,
               kBandColour);
      vga_line(kVerticalBandLeft, kBandCentreY + k, kVerticalBandRight, kBandCentreY + k,
               kBandColour);
    }
  }
}

void draw_question() {
  if (horizontal()) {
    draw_horizontal_question();
  } else {
    draw_vertical_question();
  }
}

void draw_answer_field() {
  vga_fill_rect(quiz.field_x, quiz.field_y, quiz.field_x + kFieldWidth, quiz.field_y + kFieldHeight,
                kBandColour);
  draw_quiz_text(quiz.answer_text, horizontal() ? quiz.digit_count : 4, quiz.field_x, quiz.field_y);
}

bool read_answer() {
  quiz.digit_count = 0;
  if (horizontal()) {
    std::memset(quiz.answer_text, 0, sizeof quiz.answer_text);
  } else {
    std::memcpy(quiz.answer_text, "    ", 5);
  }
  for (;;) {
    const uint8_t key = key_read();
    if (key >= '0' && key <= '9') {
      if (quiz.digit_count == 4) continue;
      if (horizontal()) {
        quiz.answer_text[quiz.digit_count] = static_cast<char>(key);
        quiz.answer_text[quiz.digit_count + 1] = 0;
      } else {
        quiz.answer_text[3 - quiz.digit_count] = static_cast<char>(key);
      }
      ++quiz.digit_count;
      draw_answer_field();
    } else if (key == kKeyEnter) {
      if (quiz.digit_count > 0) return true;
    } else if (key == kKeyBackspace) {
      if (quiz.digit_count == 0) continue;
      --quiz.digit_count;
      if (horizontal()) {
        quiz.answer_text[quiz.digit_count] = 0;
      } else {
        quiz.answer_text[3 - quiz.digit_count] = ' ';
      }
      draw_answer_field();
    } else if (key == kKeyEscape) {
      return false;
    } else if (key == 0) {
      // A key without a character: its scan code follows and is no character typed (Alt+B,
      // Alt+N, Alt+M and Alt+] would otherwise give "0", "1", "2" and Esc).
      key_read();
    }
  }
}

int32_t typed_value() {
  int32_t value = 0;
  const char* text = quiz.answer_text;
  for (int i = 0; i < 4 && text[i] != 0; ++i) {
    if (text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool ask_question() {
  open_question_band();
  quiz.question.missing = 0;
  if (quiz.options.question_type == '2') {
    quiz.question.missing = static_cast<int16_t>(random_below(20));
  }
  quiz.expected_answer = expected_answer_of(quiz.question, quiz.options.question_type);
  draw_question();
  const int ditanya = question_form() == kAHidden   ? kbnotes::kDitanyaA
                      : question_form() == kBHidden ? kbnotes::kDitanyaB
                                                    : kbnotes::kDitanyaC;
  tell_host(kbnotes::Question{.no = quiz.question_index + 1,
                              .op = quiz.question.operation,
                              .a = quiz.question.a,
                              .b = quiz.question.b,
                              .c = quiz.question.result,
                              .ditanya = ditanya,
                              .jawaban_benar = quiz.expected_answer});
  // Keys typed before the question was there never count as an answer.
  while (key_waiting()) key_read();
  return read_answer();
}
