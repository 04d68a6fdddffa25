// kalibagi-laporan: the teacher's report from the record (see laporan.h).
#include <iostream>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/main_guard.h"
#include "report/laporan.h"

int main(int argc, char** argv) {
  // Whatever escapes (out of memory on a damaged record) is told with status 1, never an abort.
  return kbhost::guarded_main("kalibagi-laporan", kbreport::kExitFailed, [&] {
    return kbreport::laporan_main(kbhost::program_arguments(argc, argv), std::cout, std::cerr);
  });
}
