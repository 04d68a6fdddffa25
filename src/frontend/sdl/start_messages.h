// Where the window's messages before and instead of the window go. On Linux: standard output
// and error. On Windows kalibagi.exe is a GUI program without a console of its own: started
// from a console (cmd, PowerShell) it writes to that console, with its output redirected to a
// file or pipe it writes there, and started from the desktop or the Start menu what it would
// have printed (--help, --version, a bad option, no window) is shown in a message box.
#pragma once

#include <cstdio>

namespace kbfront {

class StartMessages {
 public:
  StartMessages();
#ifdef _WIN32
  ~StartMessages();  // closes the collecting files
#endif
  StartMessages(const StartMessages&) = delete;
  StartMessages& operator=(const StartMessages&) = delete;

  std::FILE* out() const { return out_; }
  std::FILE* err() const { return err_; }
  // Shows what was written to out() and err() in a message box when they were collected for
  // one (an error's icon when `error`); nothing otherwise or when nothing was written.
  void show(bool error);

 private:
  std::FILE* out_ = stdout;
  std::FILE* err_ = stderr;
  bool collected_ = false;
};

}  // namespace kbfront
