// Line editing and a history of this run's answers at a terminal, where it is built in.
#ifndef ZENICORR_LINE_EDITOR_H_
#define ZENICORR_LINE_EDITOR_H_

#include <memory>

#include "console.h"

// Whether this build has a line editor ("libedit"), or nullptr.
extern const char* const kLineEditorName;

// An editor for lines typed at the terminal on `in_fd`, when both descriptors are terminals
// that can be driven; nothing otherwise, and the console reads as it does from a pipe. The
// terminal is left as it was found when the editor is destroyed, or the program is killed by
// a signal.
std::unique_ptr<LineEditor> open_line_editor(int in_fd, int out_fd);

#endif  // ZENICORR_LINE_EDITOR_H_
