// A system error in the words of the programs' messages (Indonesian), for the errors a user
// can do something about; any other keeps the system's own text.
#pragma once

#include <string>
#include <system_error>

namespace kbhost {

// "disk penuh" for a full disk, "izin ditolak" for a refused access, ...; ec.message() for an
// error not in the list.
std::string error_text(const std::error_code& ec);

}  // namespace kbhost
