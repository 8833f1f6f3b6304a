#ifndef KARV_PLATFORM_CONSOLE_H_
#define KARV_PLATFORM_CONSOLE_H_

#include <cstddef>

namespace karv {

/// The console: formatted text at the cursor and single-key input. The
/// text goes through the chosen reporter (reporter.h).
/// The program's own texts are Shift JIS. Where the console wants UTF-8,
/// formats and program texts are converted; values put into a format
/// (file names, paths) pass through unchanged.

/// printf-style output; fmt is program text, the arguments are values.
void ConsolePrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
/// Writes a whole program text (converted like a format, no conversions).
void ConsoleText(const char* sjis_text);
/// Writes bytes exactly as given.
void ConsoleRaw(const char* bytes, size_t n);
/// Sends buffered output to the terminal now.
void ConsoleFlush();

/// Polling key read: waits for a key and returns its code 1-255 (codes of 0
/// are skipped), without echo.
int PollKey();
/// Polling key read of a full screen: as PollKey, or kScreenChanged
/// (platform.h) when the screen must be drawn again whole.
int PollScreenKey();
/// Waiting key read: waits and returns the code 0-255 of one key, no echo.
/// Over a full screen (full_screen.h: screen layers live) a resize or a
/// resume draws the screen again and the wait goes on.
int WaitKey();
/// While key is not 0, the end of input at WaitKey gives key instead of
/// ending the run: for a run whose every prompt that key ends (the set
/// test's, where Space gives up and the verdict still comes). 0 again ends
/// the run there, as before.
void AnswerEndOfInputWith(int key);
/// Buffered line input: echoes and edits the line, ends on Return (or a line
/// feed from a pipe), which is not stored. Accepts at most max_count - 1
/// characters; out must hold max_count bytes. Returns the count typed.
/// Over a full screen the line typed so far is a screen layer, drawn again
/// with the screen after a resize or a resume.
int ReadLine(char* out, int max_count);

/// Converts a Shift JIS text to UTF-8 into out (NUL-terminated, cut to fit).
void SjisToUtf8(const char* in, size_t in_len, char* out, size_t out_size);

}  // namespace karv

#endif  // KARV_PLATFORM_CONSOLE_H_
