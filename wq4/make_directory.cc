#include "wq4/make_directory.h"

#include "platform/console.h"
#include "platform/full_screen.h"
#include "platform/platform.h"
#include "ui/boxes.h"

namespace karv {

int MakeDirectoryDialog(int x, int y) {
  auto draw = [x, y] {
    ConsolePrint("\x1b[32m");
    ConsolePrint("\x1b[%d;%dH+----------------------------------------+\n", y + 2, x + 2);
    ConsolePrint("\x1b[%d;%dH|                                        |\n", y + 3, x + 2);
    ConsolePrint("\x1b[%d;%dH+----------------------------------------+\n", y + 4, x + 2);
    ConsolePrint("\x1b[36m");
    ConsolePrint("\x1b[%d;%dH==Make directry   ==", y + 2, x + 8);
    ConsolePrint("\x1b[33m");
    ConsolePrint("\x1b[%d;%dHInput directry name           ", y + 4, x + 4);
    ConsolePrint("\x1b[37m");
    ConsolePrint("\x1b[%d;%dH", y + 3, x + 4);
  };
  draw();
  // Drawn again after a resize or a resume, the line typed so far with it
  // (ReadLine), and under the error box that may follow.
  OverlayLayer dialog(draw);
  char line[80];
  ReadLine(line, 80);
  int result = 0;
  if (Plat().MakeDir(line) != 0) {
    ShowErrorBox("==  Wrong string              ====\n", y, x);
    result = -1;
  }
  ConsolePrint("\x1b[0m");
  return result;
}

}  // namespace karv
