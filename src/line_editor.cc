#include "line_editor.h"

#ifdef ZENICORR_WITH_LIBEDIT

#include <histedit.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system.h"

const char* const kLineEditorName = "libedit";

namespace {

volatile std::sig_atomic_t resized = 0;
void note_resize(int) { resized = 1; }

class EditLineEditor : public LineEditor {
 public:
  EditLineEditor() : el_(el_init("zenicorr", stdin, stdout, stderr)), history_(history_init()) {
    HistEvent event;
    history(history_, &event, H_SETSIZE, 1000);  // in memory only: no file is read or written
    el_set(el_, EL_HIST, history, history_);
    el_set(el_, EL_CLIENTDATA, this);
    el_set(el_, EL_PROMPT, &EditLineEditor::prompt_of);
    el_set(el_, EL_EDITOR, "emacs");
    // Put the terminal back before ^C ends the program, and take a new window size.
    el_set(el_, EL_SIGNAL, 1);
    // After libedit has taken the new size, the signal comes on to this handler, which
    // interrupts the wait for a key (no SA_RESTART), so that the line is drawn again at once.
    struct sigaction action = {};
    action.sa_handler = note_resize;
    sigaction(SIGWINCH, &action, nullptr);
    el_set(el_, EL_GETCFN, &EditLineEditor::read_key);
    // The keys of a shell's line, whatever sequences this terminal sends for them.
    const char* const bindings[][2] = {
        {"\033[D", "ed-prev-char"},        {"\033OD", "ed-prev-char"},
        {"\033[C", "ed-next-char"},        {"\033OC", "ed-next-char"},
        {"\033[A", "ed-prev-history"},     {"\033OA", "ed-prev-history"},
        {"\033[B", "ed-next-history"},     {"\033OB", "ed-next-history"},
        {"\033[H", "ed-move-to-beg"},      {"\033OH", "ed-move-to-beg"},
        {"\033[1~", "ed-move-to-beg"},     {"^A", "ed-move-to-beg"},
        {"\033[F", "ed-move-to-end"},      {"\033OF", "ed-move-to-end"},
        {"\033[4~", "ed-move-to-end"},     {"^E", "ed-move-to-end"},
        {"^W", "ed-delete-prev-word"},     {"^U", "vi-kill-line-prev"},
        {"\033[3~", "ed-delete-next-char"},
    };
    for (const auto& [keys, command] : bindings) el_set(el_, EL_BIND, keys, command, nullptr);
  }
  ~EditLineEditor() override {
    el_end(el_);  // restores the terminal's modes
    history_end(history_);
  }

  std::optional<std::string_view> read_line(const std::string& prompt) override {
    prompt_ = prompt;
    int count = 0;
    const char* line = el_gets(el_, &count);
    if (!line || count <= 0) return std::nullopt;
    if (std::strspn(line, " \t\r\n") != static_cast<std::size_t>(count)) {
      HistEvent event;
      history(history_, &event, H_ENTER, line);
    }
    return std::string_view(line, count);
  }

 private:
  static int read_key(EditLine* el, wchar_t* key) {
    for (;;) {
      unsigned char byte;
      const ssize_t n = ::read(kStandardInput, &byte, 1);
      if (n == 1) {
        *key = byte;
        return 1;
      }
      if (n == 0) return 0;
      if (errno != EINTR) return -1;
      if (resized) {
        resized = 0;
        el_set(el, EL_REFRESH);
      }
    }
  }

  static char* prompt_of(EditLine* el) {
    EditLineEditor* self = nullptr;
    el_get(el, EL_CLIENTDATA, &self);
    return self->prompt_.data();
  }

  EditLine* el_;
  History* history_;
  std::string prompt_;
};

// Whether the terminal's type is one an editor can drive: set, and not "dumb".
bool drivable_terminal() {
  const char* term = std::getenv("TERM");
  return term && *term && std::strcmp(term, "dumb") != 0;
}

}  // namespace

std::unique_ptr<LineEditor> open_line_editor(int in_fd, int out_fd) {
  if (in_fd != kStandardInput || out_fd != kStandardOutput) return nullptr;
  if (!is_terminal(in_fd) || !is_terminal(out_fd) || !drivable_terminal()) return nullptr;
  return std::make_unique<EditLineEditor>();
}

#else

const char* const kLineEditorName = nullptr;

std::unique_ptr<LineEditor> open_line_editor(int, int) { return nullptr; }

#endif
