// A warning box of a program of its own: a plain Xlib box titled "Unsafe
// Removal of Device" on the DISPLAY's server, of the kind named by its one
// argument ("dialog-owner-mark" when none; see BoxKind). Prints
// "shown 0x<id>" once the box is shown, and ends with 0 when it has
// received Return, which closes the box as the program's connection ends
// (1 when none came, 2 when it could not show the box).
#include <cstdio>
#include <cstdlib>

#include "tests/dismisser/x_desktop.h"

int main(int argc, char** argv) {
  using namespace trevik::test;
  BoxKind kind = BoxKind::DialogOwnerMark;
  if (argc > 2 || (argc == 2 && !BoxKindNamed(argv[1], kind))) return 2;
  const char* display = std::getenv("DISPLAY");
  XClient client(display ? display : "");
  if (!client.display()) return 2;
  const Window box = client.Box("Unsafe Removal of Device", kind);
  std::printf("shown 0x%lx\n", box);
  std::fflush(stdout);
  return WaitFor([&] { return client.Returns(box) > 0; }) ? 0 : 1;
}
