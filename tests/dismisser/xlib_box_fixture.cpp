// A warning box of a program of its own: a plain Xlib modal dialog titled
// "Unsafe Removal of Device" on the DISPLAY's server. Prints "shown 0x<id>"
// once the box is shown, and ends with 0 when it has received Return,
// which closes the box as the program's connection ends (1 when none came).
#include <cstdio>
#include <cstdlib>

#include "tests/dismisser/x_desktop.h"

int main() {
  const char* display = std::getenv("DISPLAY");
  trevik::test::XClient client(display ? display : "");
  if (!client.display()) return 2;
  const Window box = client.Box();
  std::printf("shown 0x%lx\n", box);
  std::fflush(stdout);
  return trevik::test::WaitFor([&] { return client.Returns(box) > 0; }) ? 0 : 1;
}
