// kalibagi-laporan: the teacher's report from the record (see laporan.h).
#include <iostream>
#include <string>
#include <vector>

#include "report/laporan.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kbreport::laporan_main(args, std::cout, std::cerr);
}
