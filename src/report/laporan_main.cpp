// kalibagi-laporan: the teacher's report from the record (see laporan.h).
#include <iostream>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/safe_write.h"
#include "report/laporan.h"

int main(int argc, char** argv) {
  kbhost::ignore_file_size_signal();
  return kbreport::laporan_main(kbhost::program_arguments(argc, argv), std::cout, std::cerr);
}
