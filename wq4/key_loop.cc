#include "wq4/key_loop.h"

#include "platform/console.h"
#include "platform/full_screen.h"
#include "platform/platform.h"
#include "ui/boxes.h"
#include "wq4/draw.h"
#include "wq4/entry_sort.h"
#include "wq4/make_directory.h"
#include "wq4/wq4.h"

namespace karv {
namespace {

// "No entries to show", in Shift JIS.
const char kNothingListed[] =
    "\x1b[15;0H\x8a\x59\x93\x96\x82\xb7\x82\xe9\x82\xe0\x82\xcc\x82\xaa\x97\x4c\x82\xe8\x82\xdc"
    "\x82\xb9\x82\xf1";

// Gives the last position within the page, 0 to 39. With last = 49, page 0 gives 39 and page 1
// gives 9.
int PageLastOf(int last, int page) {
  int n = last - 40 * page;
  return n < 39 ? n : 39;
}

// Applies a sort key to the loop's mode; false when the key is none.
bool ApplySortKey(int key, uint16_t* mode) {
  int setting;
  // A letter replaces the file sort setting, while X flips the direction, so pressing X twice
  // restores it.
  switch (key) {
    case 'N':
    case 'n':
      setting = 1;
      break;
    case 'T':
    case 't':
      setting = 2;
      break;
    case 'S':
    case 's':
      setting = 3;
      break;
    case 'E':
    case 'e':
      setting = 4;
      break;
    case 'X':
    case 'x':
      *mode = static_cast<uint16_t>(*mode ^ browser_mode::kFileSortDown);
      return true;
    default:
      return false;
  }
  *mode = static_cast<uint16_t>((*mode & ~browser_mode::kFileSort) |
                                setting << browser_mode::kFileSortShift);
  return true;
}

}  // namespace

// The letters that sort (N, T, S, E, X) must yield None here, since the loop tries a sort key only
// when there is no command.
ListCommand CommandOfKey(int key) {
  switch (key) {
    case 0x0D:
      return ListCommand::Select;
    case 0x1B:
    case 'Q':
    case 'q':
      return ListCommand::Quit;
    case 0x20:
      return ListCommand::Move;
    case '1':
    case '4':
    case 'U':
    case 'u':
      return ListCommand::Previous;
    case '3':
    case '6':
    case 'O':
    case 'o':
      return ListCommand::Next;
    case '2':
    case '5':
    case 'I':
    case 'i':
      return ListCommand::RowDown;
    case '8':
      return ListCommand::RowUp;
    case '7':
      return ListCommand::PageForward;
    case '9':
      return ListCommand::PageBack;
    case 'H':
    case 'h':
      return ListCommand::Help;
    case 'M':
    case 'm':
      return ListCommand::MakeDirectory;
    default:
      return ListCommand::None;
  }
}

int BrowserKeyLoop(int last, EntryList* list, int x, int y, uint16_t mode, int last_fixed) {
  DrawEntryPage(*list, last, 0, x, y);
  int cursor = 0;
  while (cursor < last && (list->attributes[list->order[cursor]] & kDriveRow)) ++cursor;
  int page = 0;
  int page_last = PageLastOf(last, 0);
  ListCommand pending = ListCommand::None;
  if (last == 0) {
    ConsoleText(kNothingListed);
    // Repeats the text if the screen has to be redrawn while the any-key prompt waits.
    OverlayLayer nothing([] { ConsoleText(kNothingListed); });
    ShowHitAnyKey();
    return -1;
  }
  // The page as it stands, under the boxes and the line a command opens:
  // the cursor's entry highlighted while a key is awaited, plain after it.
  bool highlighted = false;
  // The captures are references, so a redraw shows the page, cursor and order of that moment
  // rather than those at the start.
  ScreenLayer shown_page([&] {
    DrawEntryPage(*list, last, page, x, y);
    const int at = list->order[cursor];
    DrawCursorEntry(cursor, list->entries[at], list->attributes[at], x, y);
    if (!highlighted) DrawPlainEntry(cursor, list->entries[at].name, list->attributes[at], x, y);
  });
  for (;;) {
    int e = list->order[cursor];
    DrawCursorEntry(cursor, list->entries[e], list->attributes[e], x, y);
    highlighted = true;
    // The exits are taken here, one turn after their key, so that the chosen entry is highlighted
    // again before the loop returns. Positions are returned counted from 1, which lets the sign
    // tell Select from Move even at position 0.
    if (pending == ListCommand::Quit) return kLoopQuit;
    if (pending == ListCommand::Select) return cursor + 1;
    if (pending == ListCommand::Move) return -(cursor + 1);
    int key = PollFullScreenKey(false);
    if (key == kScreenChanged) {
      // No key: the screen is drawn again whole, the cursor where it was.
      DrawScreenLayers();
      continue;
    }
    // Must come before the cursor moves, as both cursor and e still name the entry to be drawn
    // plain.
    DrawPlainEntry(cursor, list->entries[e].name, list->attributes[e], x, y);
    highlighted = false;
    ListCommand command = CommandOfKey(key);
    if (command != ListCommand::None) {
      pending = command;
    } else if (ApplySortKey(key, &mode)) {
      // The cursor keeps its position, not its entry, so another name may stand under it after the
      // sort.
      ArrangeEntries(last, list, last_fixed, mode);
      DrawEntryPage(*list, last, page, x, y);
    }
    int first = 40 * page;
    switch (pending) {
      case ListCommand::Previous:
        // Wraps inside the page: with last = 49 on page 1, going back from 40 leads to 49, and
        // going on from 49 leads to 40.
        if (--cursor < first) cursor = first + page_last;
        break;
      case ListCommand::Next:
        if (++cursor > first + page_last) cursor = first;
        break;
      case ListCommand::RowDown:
        // A row holds four entries. Past the end the cursor goes to the page's last entry: from 47
        // with last = 49, 51 becomes 49.
        cursor += 4;
        if (cursor > first + page_last) cursor = first + page_last;
        break;
      case ListCommand::RowUp:
        cursor -= 4;
        if (cursor < first) cursor = first;
        break;
      case ListCommand::PageForward:
        cursor += 40;
        ++page;
        // With last = 49, a cursor at 5 lands on 45, but one at 15 would reach 55 and is set to 49
        // on page 49 / 40 = 1.
        if (cursor > last) {
          cursor = last;
          page = last / 40;
        }
        page_last = PageLastOf(last, page);
        DrawEntryPage(*list, last, page, x, y);
        break;
      case ListCommand::PageBack:
        cursor -= 40;
        --page;
        // On page 0 there is nothing before, so the cursor goes to the first entry instead.
        if (cursor < 0 || page < 0) {
          cursor = 0;
          page = 0;
        }
        page_last = PageLastOf(last, page);
        DrawEntryPage(*list, last, page, x, y);
        break;
      case ListCommand::Help:
        ShowKeyHelpBox(x, y);
        DrawEntryPage(*list, last, page, x, y);
        break;
      case ListCommand::MakeDirectory:
        MakeDirectoryDialog(x, y);
        // The list in hand was read before the dialog ran, so the loop ends with a code of its own
        // rather than going on with it.
        return kLoopMadeDirectory;
      case ListCommand::None:
      case ListCommand::Select:
      case ListCommand::Move:
      case ListCommand::Quit:
        break;
    }
  }
}

}  // namespace karv
