// A program's command line read option by option, with the same words for a bad one in every
// front end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kbhost {

// The program's arguments after its name, as UTF-8 text. On Windows they are read from the wide
// command line, so that a name outside the ANSI code page arrives whole; elsewhere they are argv
// as it is.
std::vector<std::string> program_arguments(int argc, char** argv);

class CommandLine {
 public:
  // How an argument "--NAME=VALUE" is read: as it stands, an option of that whole name (the front
  // ends), or as the option --NAME with VALUE as its value (the report).
  enum class Joined { kWhole, kSplit };

  explicit CommandLine(const std::vector<std::string>& args, Joined joined = Joined::kWhole)
      : args_(args), joined_(joined) {}

  // The next option, or null after the last.
  const std::string* next() {
    joined_value_.reset();
    if (i_ >= args_.size()) return nullptr;
    const std::string& arg = args_[i_++];
    if (joined_ == Joined::kSplit && arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name_ = arg.substr(0, eq);
        joined_value_ = arg.substr(eq + 1);
        return &name_;
      }
    }
    return &arg;
  }
  // The argument just read as it was written (with a joined value).
  const std::string& argument() const { return args_[i_ - 1]; }
  // The value of the option just read: the joined one, else the next argument; null when none.
  const std::string* value() {
    if (joined_value_) return &*joined_value_;
    if (i_ >= args_.size()) return nullptr;
    return &args_[i_++];
  }
  // The same, with "NAME perlu nilai" (needs a value) in `error` when there is none.
  const std::string* value(std::string& error) {
    const std::string* given = value();
    if (!given) error = argument() + " perlu nilai";
    return given;
  }
  // The option just read is none of the program's: false with the message in `error`.
  bool unknown(std::string& error) const {
    error = "pilihan tidak dikenal: \"" + argument() + "\"";
    return false;
  }

 private:
  const std::vector<std::string>& args_;
  Joined joined_;
  size_t i_ = 0;
  std::string name_;                         // the option's name of a joined argument
  std::optional<std::string> joined_value_;  // its value
};

}  // namespace kbhost
