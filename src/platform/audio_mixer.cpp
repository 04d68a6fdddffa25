#include "platform/audio_mixer.h"

#include <algorithm>

#include "platform/pc_ports.h"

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
  if (position_ >= end) return;
  // Sources that hold one level over the whole span are summed once; only the others (a
  // sounding speaker, a beep) are integrated sample by sample.
  int64_t held = 0;
  varying_.clear();
  for (const AudioSource* s : sources_) {
    int32_t level;
    if (s->constant_over(position_, end, level)) {
      held += level;
    } else {
      varying_.push_back(s);
    }
  }
  while (position_ < end) {
    const int64_t sample_start = static_cast<int64_t>(sample_index_) * kPitHz;
    const int64_t sample_end = sample_start + kPitHz;
    if (varying_.empty() && position_ == sample_start && end - position_ >= 2 * kPitHz) {
      // Whole samples of one level.
      int64_t whole = (end - position_) / kPitHz;
      int16_t value = static_cast<int16_t>(std::clamp<int64_t>(held, -32768, 32767));
      if (pending_.size() + whole > kMaxPending) {
        // Nobody takes the sound: keep only the newest part.
        pending_.clear();
        int64_t keep = std::min<int64_t>(whole, kMaxPending / 2);
        sample_index_ += whole - keep;
        whole = keep;
      }
      pending_.insert(pending_.end(), static_cast<size_t>(whole), value);
      sample_index_ += whole;
      position_ = static_cast<int64_t>(sample_index_) * kPitHz;
      accumulated_ = 0;
      continue;
    }
    const int64_t segment_end = std::min(end, sample_end);
    accumulated_ += held * (segment_end - position_);
    for (const AudioSource* s : varying_) accumulated_ += s->integrate(position_, segment_end);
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
