/*
 * Draws framed boxes at fixed screen positions with escape sequences and waits for a key. Each box
 * puts its drawing in a lambda, runs it once and then hands it to an OverlayLayer that lives just
 * as long as ShowHitAnyKey waits. ShowHitAnyKey adds its prompt as a further layer on top, so the
 * box layer has to exist first. The colour reset follows once the box layer is gone. The key help
 * box may hand over to the comment box, depending on the key that closed it.
 */
#include "ui/boxes.h"

#include "base/build_info.h"
#include "platform/console.h"
#include "platform/full_screen.h"

namespace karv {
namespace {

// The frame strings are printf formats that take the row first, then the column. A framed row is
// 42 columns wide, 40 of them between the bars.
const char kBorder[] = "\e[%d;%dH+----------------------------------------+\n";
const char kEmptyRow[] = "\e[%d;%dH|                                        |\n";
// One dash shorter than kBorder, with a blank after the corner, so it still covers 42 columns.
const char kKeyBoxBottom[] = "\e[%d;%dH+---------------------------------------+ \n";
const char kWqVersion[] = "Ver1.94 ";

// The comment box's notice: seven framed rows of 40 characters each.
const char kNotice[7][41] = {
    "  Directory browser of the file divider ", "  and combiner.                         ",
    "  Choose a drive, a directory or a file ", "  with the cursor keys and Enter.       ",
    "  Free to use and to pass on unchanged. ", "  Keep a copy of your data until it has ",
    "  been combined and checked again.      ",
};

}  // namespace

// The prompt has no cursor move of its own and lands wherever the cursor stands. That is why each
// box's draw ends by placing the cursor on its bottom border.
int ShowHitAnyKey() {
  auto draw = [] { ConsolePrint("Hit any key ......        "); };
  draw();
  OverlayLayer prompt(draw);
  return WaitKey();
}

// Each box below is a layer while it waits for its key: drawn again over the
// screen after a resize or a resume, its prompt with it.

void ShowErrorBox(const char* text, int row, int col) {
  // Captures the text pointer, not the characters; the text must stay valid until the key comes.
  auto draw = [=] {
    ConsolePrint("\e[31m");
    ConsolePrint(kBorder, row + 1, col + 2);
    ConsolePrint(kEmptyRow, row + 2, col + 2);
    ConsolePrint(kBorder, row + 3, col + 2);
    // The text goes over the blank row and so must follow it. From col + 4 it has 39 columns
    // before it reaches the right bar at col + 43.
    ConsolePrint("\e[%d;%dH%s", row + 2, col + 4, text);
    ConsolePrint("\e[32m");
    ConsolePrint("\e[%d;%dH", row + 3, col + 6);
  };
  draw();
  {
    // The inner scope removes the layer before the colour reset, so a later redraw no longer shows
    // the box.
    OverlayLayer box(draw);
    ShowHitAnyKey();
  }
  ConsolePrint("\e[0m");
}

void ShowErrorBox2(const char* text1, const char* text2, int row, int col) {
  auto draw = [=] {
    ConsolePrint("\e[31m");
    ConsolePrint(kBorder, row + 1, col + 2);
    ConsolePrint(kEmptyRow, row + 2, col + 2);
    ConsolePrint(kEmptyRow, row + 3, col + 2);
    ConsolePrint(kBorder, row + 4, col + 2);
    ConsolePrint("\e[%d;%dH%s", row + 2, col + 4, text1);
    ConsolePrint("\e[%d;%dH%s", row + 3, col + 4, text2);
    ConsolePrint("\e[32m");
    ConsolePrint("\e[%d;%dH", row + 4, col + 6);
  };
  draw();
  {
    OverlayLayer box(draw);
    ShowHitAnyKey();
  }
  ConsolePrint("\e[0m");
}

// Takes the column first, then the row, the reverse of the error boxes' (row, col).
void ShowKeyHelpBox(int x, int y) {
  // Each entry is itself a format string for row and column, so a literal percent sign in it would
  // have to be doubled.
  static const char* const kRows[9] = {
      "\e[%d;%dH| Cursor(E,S,D,X)     : Cursor move      |\n",
      "\e[%d;%dH| Ten key ( 1 - 9 )   : Cursor,Page move |\n",
      "\e[%d;%dH| [Enter key]         : Select           |\n",
      "\e[%d;%dH| [Esc]               : Quit             |\n",
      "\e[%d;%dH| [Space bar]         : Directry move    |\n",
      "\e[%d;%dH| [Page up][Page down]: Page move        |\n",
      "\e[%d;%dH| [N][T][S][E][X]     : File sort option |\n",
      "\e[%d;%dH| [M]                 : Make directry    |\n",
      "\e[%d;%dH| [H][Help]           : Usage , Help     |\n",
  };
  auto draw = [=] {
    ConsolePrint("\e[33m");
    ConsolePrint(kBorder, y + 1, x + 2);
    ConsolePrint("\e[36;4;7m");
    ConsolePrint("\e[%d;%dH==  Key operation ==\e[36;4;7m WQ   %s", y + 1, x + 6, kWqVersion);
    ConsolePrint("\e[33m");
    for (int i = 0; i < 9; ++i) ConsolePrint(kRows[i], y + 2 + i, x + 2);
    ConsolePrint(kKeyBoxBottom, y + 11, x + 2);
    ConsolePrint("\e[36m");
    ConsolePrint("\e[%d;%dH", y + 11, x + 6);
  };
  draw();
  int key;
  {
    OverlayLayer box(draw);
    key = ShowHitAnyKey();
  }
  // The key box's layer has ended by now, so a redraw during the comment box shows the comment box
  // alone. After that path the reset goes out twice, once from each function.
  if (key != 0x20 && key != 0x13) ShowCommentBox(x, y);
  ConsolePrint("\e[0m");
}

void ShowCommentBox(int x, int y) {
  auto draw = [=] {
    ConsolePrint("\e[33m");
    ConsolePrint(kBorder, y + 1, x + 2);
    ConsolePrint("\e[37m");
    ConsolePrint("\e[%d;%dH=== Comment  ===     \e[36;4;7m WQ   ", y + 1, x + 6);
    ConsolePrint("\e[33m");
    // Nine rows, less the build row and the empty one, use exactly the seven entries of kNotice.
    // Changing the row range or a special row means changing the array too.
    int notice = 0;
    for (int row = y + 2; row <= y + 10; ++row) {
      if (row == y + 4) {
        // The row fills 40 columns only with an 11-character date and an 8-character time: 8 + 11
        // + 4 + 8 + 9.
        ConsolePrint("\e[%d;%dH|        %s    %s         |\n", row, x + 2, kBuildDate, kBuildTime);
      } else if (row == y + 7) {
        ConsolePrint(kEmptyRow, row, x + 2);
      } else {
        ConsolePrint("\e[%d;%dH|%s|\n", row, x + 2, kNotice[notice++]);
      }
    }
    ConsolePrint(kBorder, y + 11, x + 2);
    ConsolePrint("\e[36m");
    ConsolePrint("\e[%d;%dH", y + 11, x + 6);
  };
  draw();
  {
    OverlayLayer box(draw);
    ShowHitAnyKey();
  }
  ConsolePrint("\e[0m");
}

}  // namespace karv
