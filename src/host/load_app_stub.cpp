// Stand-ins until application loading arrives: nothing is installed.
#include <cstdio>

#include "host/host_device.h"

bool LoadApplication(QWidget*, const char* path) {
  std::fprintf(stderr, "tandemo: installing applications is not available yet (%s)\n", path);
  return false;
}

void LoadOther(QWidget*) {
  std::fprintf(stderr, "tandemo: installing applications is not available yet\n");
}
