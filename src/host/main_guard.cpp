#include "host/main_guard.h"

#include <cstdio>
#include <new>

#include "host/safe_write.h"

namespace kbhost {

std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "memori tidak cukup";
  } catch (const std::exception& e) {
    return std::string("kesalahan internal: ") + e.what();
  } catch (...) {
    return "kesalahan internal";
  }
}

int guarded_main(const char* program, int failed_status, const std::function<int()>& body) {
  ignore_file_size_signal();
  try {
    return body();
  } catch (...) {
    std::fprintf(stderr, "%s: %s\n", program, failure_text(std::current_exception()).c_str());
  }
  return failed_status;
}

}  // namespace kbhost
