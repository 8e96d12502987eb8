#include "app/startup.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int status = zorvek::run(argc, argv);
  // Leave without tearing down: worker threads may be blocked in a network read, and the windows'
  // web processes end with us.
  std::fflush(nullptr);
  std::_Exit(status);
}
