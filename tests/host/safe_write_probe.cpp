// A writer in a process of its own, for the tests of writers in different PID namespaces.
//   safe_write_probe hold TARGET TEXT   begins replacing TARGET with TEXT in a child process (so
//                                       that its pid is not 1 in a new namespace), says
//                                       "ready NAME" (the temporary file's name) on stdout, waits
//                                       for a line on stdin, then commits
//   safe_write_probe write TARGET TEXT  replaces TARGET with TEXT at once
// Exit status 0 when the write succeeded, 1 when it failed (with the error on stderr), 2 on misuse.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "host/safe_write.h"

namespace {

int hold(const std::string& target, const std::string& text) {
  std::error_code error;
  std::unique_ptr<kbhost::ReplacingFile> file = kbhost::ReplacingFile::begin(target, error);
  if (!file || (error = file->write(text))) {
    std::cerr << "begin: " << error.message() << "\n";
    return 1;
  }
  std::cout << "ready " << file->temporary_path().filename().string() << std::endl;
  std::string line;
  std::getline(std::cin, line);
  error = file->commit();
  if (error) {
    std::cerr << "commit: " << error.message() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[1];
  if (mode == "write") {
    const std::error_code error = kbhost::write_file_replacing(argv[2], argv[3]);
    if (error) std::cerr << "write: " << error.message() << "\n";
    return error ? 1 : 0;
  }
  if (mode != "hold") return 2;
  const pid_t child = ::fork();
  if (child < 0) return 2;
  if (child == 0) {
    const int status = hold(argv[2], argv[3]);
    std::cout.flush();
    ::_exit(status);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return 2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
