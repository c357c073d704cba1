#include "line_editor.h"

#ifdef ZENICORR_LIBEDIT

#include <dlfcn.h>
#include <histedit.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <type_traits>

#include "system.h"

const char* const kLineEditorName = "libedit";

namespace {

// The functions of libedit that the editor calls, found in the library once it is open.
struct Libedit {
  decltype(&::el_init) el_init;
  decltype(&::el_end) el_end;
  decltype(&::el_set) el_set;
  decltype(&::el_get) el_get;
  decltype(&::el_gets) el_gets;
  decltype(&::history_init) history_init;
  decltype(&::history_end) history_end;
  decltype(&::history) history;
};

std::optional<Libedit> open_libedit() {
  void* const library = dlopen(ZENICORR_LIBEDIT, RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::nullopt;
  // Whether `name` is in the library; `function` is set to it.
  auto find = [library](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
    return function != nullptr;
  };
  Libedit lib;
  if (find(lib.el_init, "el_init") && find(lib.el_end, "el_end") && find(lib.el_set, "el_set") &&
      find(lib.el_get, "el_get") && find(lib.el_gets, "el_gets") &&
      find(lib.history_init, "history_init") && find(lib.history_end, "history_end") &&
      find(lib.history, "history"))
    return lib;
  return std::nullopt;
}

// libedit, opened the first time an editor is wanted; nullptr where it cannot be, and the
// terminal is then read as a pipe is.
const Libedit* libedit() {
  static const std::optional<Libedit> lib = open_libedit();
  return lib ? &*lib : nullptr;
}

// Far more than libedit takes to start (about 80 KiB here), and more than the 1 MiB that the C
// library's allocator asks for at once when its heap can no longer grow in place.
constexpr std::size_t kRoomToStart = 2 << 20;

// Whether `bytes` more memory could be had now; nothing is kept.
bool memory_to_spare(std::size_t bytes) {
  void* const room =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, bytes);
  return true;
}

volatile std::sig_atomic_t resized = 0;
void note_resize(int) { resized = 1; }

class EditLineEditor : public LineEditor {
 public:
  EditLineEditor(const Libedit& lib, EditLine* el, History* history)
      : lib_(lib), el_(el), history_(history) {
    HistEvent event;
    lib_.history(history_, &event, H_SETSIZE, 1000);  // in memory only: no file is kept
    lib_.el_set(el_, EL_HIST, lib_.history, history_);
    lib_.el_set(el_, EL_CLIENTDATA, this);
    lib_.el_set(el_, EL_PROMPT, &EditLineEditor::prompt_of);
    lib_.el_set(el_, EL_EDITOR, "emacs");
    // Put the terminal back before ^C ends the program, and take a new window size.
    lib_.el_set(el_, EL_SIGNAL, 1);
    // After libedit has taken the new size, the signal comes on to this handler, which
    // interrupts the wait for a key (no SA_RESTART), so that the line is drawn again at once.
    struct sigaction action = {};
    action.sa_handler = note_resize;
    sigaction(SIGWINCH, &action, nullptr);
    lib_.el_set(el_, EL_GETCFN, &EditLineEditor::read_key);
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
    for (const auto& [keys, command] : bindings)
      lib_.el_set(el_, EL_BIND, keys, command, nullptr);
  }
  ~EditLineEditor() override {
    lib_.el_end(el_);  // restores the terminal's modes
    lib_.history_end(history_);
  }

  std::optional<std::string_view> read_line(const std::string& prompt) override {
    prompt_ = prompt;
    int count = 0;
    const char* line = lib_.el_gets(el_, &count);
    if (!line || count <= 0) return std::nullopt;
    if (std::strspn(line, " \t\r\n") != static_cast<std::size_t>(count)) {
      HistEvent event;
      lib_.history(history_, &event, H_ENTER, line);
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
        libedit()->el_set(el, EL_REFRESH);
      }
    }
  }

  static char* prompt_of(EditLine* el) {
    EditLineEditor* self = nullptr;
    libedit()->el_get(el, EL_CLIENTDATA, &self);
    return self->prompt_.data();
  }

  const Libedit& lib_;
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
  const Libedit* const lib = libedit();
  if (!lib) return nullptr;
  // libedit does not survive running out of memory while it starts (it then frees parts it
  // has not made yet), so it is started only with room to spare; without, the terminal is
  // read plainly, as where libedit is not installed.
  if (!memory_to_spare(kRoomToStart)) return nullptr;
  EditLine* const el = lib->el_init("zenicorr", stdin, stdout, stderr);
  History* const history = lib->history_init();
  if (el && history) return std::make_unique<EditLineEditor>(*lib, el, history);
  if (el) lib->el_end(el);
  if (history) lib->history_end(history);
  return nullptr;
}

#else

const char* const kLineEditorName = nullptr;

std::unique_ptr<LineEditor> open_line_editor(int, int) { return nullptr; }

#endif
