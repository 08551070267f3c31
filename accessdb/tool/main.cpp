// ferrolink-access: the engine's command-line tool.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::puts("usage: ferrolink-access COMMAND FILE ...");
    return 0;
  }
  std::fputs("ferrolink-access: no command given (see --help)\n", stderr);
  return 2;
}
