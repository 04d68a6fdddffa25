/*
 * Forwards the public calls to a Core held behind a private pointer, so that code including
 * machine.h does not depend on the core's own header. Construction builds the whole machine; the
 * program itself executes only inside run.
 */
#include "platform/machine.h"

#include "platform/machine_core.h"

namespace kbpc {

struct Machine::Impl {
  explicit Impl(MachineConfig config) : core(std::move(config)) {}
  Core core;
};

Machine::Machine(MachineConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}
// Defaulted here rather than in the header because destroying the pointer needs the complete Impl
// type.
Machine::~Machine() = default;

void Machine::set_host(Host* host) { impl_->core.set_host(host); }
int Machine::run(const std::function<int()>& program) { return impl_->core.run(program); }
void Machine::request_stop(int status) { impl_->core.request_stop(status); }
void Machine::type_key(uint8_t ascii, uint8_t scan) { impl_->core.type_key(ascii, scan); }
int64_t Machine::now_ticks() const { return impl_->core.now(); }
uint64_t Machine::frame_count() const { return impl_->core.frame(); }

void Machine::render_shown_frame(ShownFrame& out) const {
  // The core uses the phase in text mode only; a graphics picture is the same either way.
  impl_->core.render_shown_frame(out, impl_->core.cursor_phase());
}

void Machine::render_shown_frame(ShownFrame& out, bool cursor_on) const {
  impl_->core.render_shown_frame(out, cursor_on);
}

// Asking clears the change flags of both the VGA and the text console, so if two callers poll,
// only the first learns of a change.
bool Machine::take_display_changed() { return impl_->core.take_display_changed(); }
void Machine::take_audio(std::vector<int16_t>& out) { impl_->core.take_audio(out); }

std::vector<std::string> Machine::text_screen() const { return impl_->core.console().lines(); }
int Machine::cursor_column() const { return impl_->core.console().cursor_column(); }
int Machine::cursor_row() const { return impl_->core.console().cursor_row(); }

Vga& Machine::vga() { return impl_->core.vga(); }

}  // namespace kbpc
