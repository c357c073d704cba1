// Line editing and a history of this run's answers at a terminal, where it is built in.
#ifndef ZENICORR_LINE_EDITOR_H_
#define ZENICORR_LINE_EDITOR_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Where typed lines come from when a person is at a terminal and a line editor is built in.
class LineEditor {
 public:
  virtual ~LineEditor() = default;
  // Shows `prompt` and returns the line typed after it, with its line end; nothing at the end
  // of the input. The line stays valid until the next call.
  virtual std::optional<std::string_view> read_line(const std::string& prompt) = 0;
};

// Whether this build has a line editor ("libedit"), or nullptr.
extern const char* const kLineEditorName;

// An editor for the lines typed on standard input, when it and standard output are both
// terminals that can be driven; nothing otherwise, and the console reads as it does from a
// pipe. Every byte typed reaches the line as typed, except the keys that edit. The terminal's
// modes and the signal handlers the editor sets are put back when it is destroyed, and the
// modes when the program is killed by a signal.
std::unique_ptr<LineEditor> open_line_editor();

#endif  // ZENICORR_LINE_EDITOR_H_
