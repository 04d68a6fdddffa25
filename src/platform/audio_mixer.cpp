#include "platform/audio_mixer.h"

#include <algorithm>

#include "platform/machine.h"

namespace kbpc {

void AudioMixer::emit(int64_t area) {
  int64_t value = area / kPitHz;
  value = std::clamp<int64_t>(value, -32768, 32767);
  if (pending_.size() >= kMaxPending) {
    pending_.erase(pending_.begin(), pending_.begin() + pending_.size() / 2);
  }
  pending_.push_back(static_cast<int16_t>(value));
}

void AudioMixer::render_to(int64_t tick) {
  const int64_t end = tick * kSubTicks;
  while (position_ < end) {
    const int64_t sample_start = static_cast<int64_t>(sample_index_) * kPitHz;
    const int64_t sample_end = sample_start + kPitHz;
    if (position_ == sample_start && end >= sample_end) {
      // Whole samples: when nothing changes over them, they are all the same value.
      int64_t whole = (end - position_) / kPitHz;
      int64_t span_end = position_ + whole * kPitHz;
      int32_t total = 0;
      bool constant = true;
      for (const AudioSource* s : sources_) {
        int32_t level;
        if (!s->constant_over(position_, span_end, level)) {
          constant = false;
          break;
        }
        total += level;
      }
      if (constant && whole > 1) {
        int16_t value = static_cast<int16_t>(std::clamp<int32_t>(total, -32768, 32767));
        if (pending_.size() + whole > kMaxPending) {
          pending_.clear();
          whole = std::min<int64_t>(whole, kMaxPending / 2);
          // The dropped span is silence or a held level: nobody took it.
          sample_index_ += ((end - position_) / kPitHz) - whole;
          position_ = static_cast<int64_t>(sample_index_) * kPitHz;
          span_end = position_ + whole * kPitHz;
        }
        pending_.insert(pending_.end(), static_cast<size_t>(whole), value);
        sample_index_ += whole;
        position_ = span_end;
        accumulated_ = 0;
        continue;
      }
    }
    const int64_t segment_end = std::min(end, sample_end);
    for (const AudioSource* s : sources_) accumulated_ += s->integrate(position_, segment_end);
    position_ = segment_end;
    if (position_ == sample_end) {
      emit(accumulated_);
      accumulated_ = 0;
      ++sample_index_;
    }
  }
}

void AudioMixer::take(std::vector<int16_t>& out) {
  out.clear();
  out.swap(pending_);
}

}  // namespace kbpc
