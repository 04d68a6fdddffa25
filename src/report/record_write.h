// Writing the report page: the file is replaced whole or not at all, so a report open in a
// browser is never left half written.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace kbreport {

std::error_code write_report_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace kbreport
