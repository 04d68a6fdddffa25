// A front end's command line read option by option, with the same words for a bad one in every
// front end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kbfront {

class CommandLine {
 public:
  explicit CommandLine(const std::vector<std::string>& args) : args_(args) {}

  // The next option, or null after the last.
  const std::string* next() { return i_ < args_.size() ? &args_[i_++] : nullptr; }
  // The value after the option just read, or null with "NAME needs a value" in `error`.
  const std::string* value(std::string& error) {
    if (i_ >= args_.size()) {
      error = args_[i_ - 1] + " needs a value";
      return nullptr;
    }
    return &args_[i_++];
  }
  // The option just read is none of the front end's: false with the message in `error`.
  bool unknown(std::string& error) const {
    error = "unknown option \"" + args_[i_ - 1] + "\"";
    return false;
  }

 private:
  const std::vector<std::string>& args_;
  size_t i_ = 0;
};

}  // namespace kbfront
