// Which host system the program runs on, for what differs in what it tells the user (the
// folders its help names, the options only one system has), and the calls only one has.
#pragma once

#include <filesystem>
#include <string>

namespace kbhost {

enum class System { kPosix, kWindows };

System host_system();

// Shows a page in the program the user opens pages with (Windows' shell). False when that
// fails, and always on a system without such a call here (POSIX: none is made).
bool open_page(const std::filesystem::path& page);

// The computer's name as the system gives it (the host name; Windows' computer name), as UTF-8;
// empty when it does not say.
std::string computer_name();

}  // namespace kbhost
