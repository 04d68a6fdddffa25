// kalibagi-laporan: the teacher's report from the record (see laporan.h).
#include <iostream>
#include <string>
#include <vector>

#include "platform/safe_write.h"
#include "report/laporan.h"

int main(int argc, char** argv) {
  kbpc::ignore_file_size_signal();
  std::vector<std::string> args(argv + 1, argv + argc);
  return kbreport::laporan_main(args, std::cout, std::cerr);
}
