#ifndef KARV_UI_BOXES_H_
#define KARV_UI_BOXES_H_

namespace karv {

/// "Hit any key ......        " at the cursor; returns the key's code.
int ShowHitAnyKey();
/// A red box with one line of text anchored at (row, col); waits for a key.
void ShowErrorBox(const char* text, int row, int col);
/// The same with two lines.
void ShowErrorBox2(const char* text1, const char* text2, int row, int col);
/// The browser's key-operation box at panel corner (x, y), then the comment
/// box unless it was closed with a space or 0x13.
void ShowKeyHelpBox(int x, int y);
/// The comment box at panel corner (x, y).
void ShowCommentBox(int x, int y);

}  // namespace karv

#endif  // KARV_UI_BOXES_H_
