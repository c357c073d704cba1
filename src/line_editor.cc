#include "line_editor.h"

#ifdef ZENICORR_LIBEDIT

#include <dlfcn.h>
#include <histedit.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

#include "fail.h"
#include "system.h"

const char* const kLineEditorName = "libedit";

namespace {

// The functions of libedit that the editor calls, found in the library once it is open. The
// wide-character ones: the narrow ones pass each line through the locale, which is "C" here,
// and would drop every byte of 0x80 and above.
struct Libedit {
  decltype(&::el_init_fd) el_init_fd;
  decltype(&::el_end) el_end;
  decltype(&::el_wset) el_wset;
  decltype(&::el_wget) el_wget;
  decltype(&::el_wgets) el_wgets;
  decltype(&::el_resize) el_resize;
  decltype(&::history_winit) history_winit;
  decltype(&::history_wend) history_wend;
  decltype(&::history_w) history_w;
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
  if (find(lib.el_init_fd, "el_init_fd") && find(lib.el_end, "el_end") &&
      find(lib.el_wset, "el_wset") && find(lib.el_wget, "el_wget") &&
      find(lib.el_wgets, "el_wgets") && find(lib.el_resize, "el_resize") &&
      find(lib.history_winit, "history_winit") && find(lib.history_wend, "history_wend") &&
      find(lib.history_w, "history_w"))
    return lib;
  return std::nullopt;
}

// libedit, opened the first time an editor is wanted; nullptr where it cannot be, and the
// terminal is then read as a pipe is.
const Libedit* libedit() {
  static const std::optional<Libedit> lib = open_libedit();
  return lib ? &*lib : nullptr;
}

// A byte of 0x80 and above reaches libedit as a character far past any that it binds to a
// key, which it inserts like a letter: as itself, emacs mode would take it as a meta key
// (0xff is Meta-Delete) and drop it. The line maps it back.
constexpr wchar_t kHighBytes = 0xdc00;
wchar_t key_of(unsigned char byte) { return byte < 0x80 ? byte : kHighBytes + byte; }
char byte_of(wchar_t key) {
  const bool high = key >= kHighBytes + 0x80 && key <= kHighBytes + 0xff;
  return static_cast<char>(high ? key - kHighBytes : key);
}

// Where the editor draws, and the first way that failed.
struct Output {
  int fd;
  int error;
};

// libedit draws through stdio, whose writes give up on EINTR and lose what they held: a
// signal while the question is drawn would leave it off the screen. These writes go on.
ssize_t write_output(void* cookie, const char* buf, std::size_t size) {
  Output& output = *static_cast<Output*>(cookie);
  for (std::size_t done = 0; done < size;) {
    const Transfer t = write_some(output.fd, buf + done, size - done);
    if (t.bytes < 0) {
      if (!output.error) output.error = t.error;
      errno = t.error;
      return -1;
    }
    done += t.bytes;
  }
  return static_cast<ssize_t>(size);
}

FILE* open_output(Output* output) {
#ifdef __GLIBC__
  cookie_io_functions_t functions = {};
  functions.write = write_output;
  return fopencookie(output, "w", functions);
#else
  (void)output;
  return stdout;
#endif
}

// Set by a signal after which the line must be drawn again: a new window size, or the
// program going on after it was stopped (^Z, then `fg`), when the shell has written its
// own lines over the question.
volatile std::sig_atomic_t redraw = 0;
void note_redraw(int) { redraw = 1; }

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

class EditLineEditor : public LineEditor {
 public:
  static std::unique_ptr<LineEditor> open(const Libedit& lib) {
    auto output = std::make_unique<Output>(Output{kStandardOutput, 0});
    FILE* const out = open_output(output.get());
    if (!out) return nullptr;
    EditLine* const el = lib.el_init_fd("zenicorr", stdin, out, stderr, kStandardInput,
                                        kStandardOutput, STDERR_FILENO);
    HistoryW* const history = lib.history_winit();
    if (el && history)
      return std::unique_ptr<LineEditor>(
          new EditLineEditor(lib, el, history, out, std::move(output)));
    if (el) lib.el_end(el);
    if (history) lib.history_wend(history);
    if (out != stdout) std::fclose(out);
    return nullptr;
  }

  ~EditLineEditor() override {
    lib_.el_end(el_);  // puts the terminal's modes back as they were before el_init_fd
    lib_.history_wend(history_);
    if (out_ != stdout) std::fclose(out_);
    sigaction(SIGWINCH, &saved_winch_, nullptr);
    sigaction(SIGCONT, &saved_cont_, nullptr);
    sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
  }

  std::optional<std::string_view> read_line(const std::string& prompt) override {
    prompt_.assign(prompt.begin(), prompt.end());
    take_typed_ahead();
    // The signals after which libedit puts the terminal back (^C, ^\, ^Z, a hangup) are let
    // in only while a key is waited for, as the redraw signals are: libedit notes a change of
    // the terminal's modes only once the change is made, and one of them taken in between
    // would end the program with the terminal left in the editor's modes.
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ending_signals(), &before);
    int count = 0;
    const wchar_t* const typed = lib_.el_wgets(el_, &count);
    const int read_errno = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = read_errno;
    // Out here libedit is not in the middle of drawing, and the terminal can be put back.
    if (output_->error) fail("write error", output_->error);
    if (!typed && count < 0) {
      // The message starts a line of its own, not after the question.
      const int error = read_error_ ? read_error_ : errno;
      std::fputs("\n", out_);
      std::fflush(out_);
      fail("read error", error);
    }
    if (!typed || count <= 0) return std::nullopt;
    line_.resize(count);
    for (int i = 0; i < count; ++i) line_[i] = byte_of(typed[i]);
    // A line of white space only is no answer to recall.
    if (line_.find_first_not_of(" \t\n\v\f\r") != std::string::npos) {
      HistEventW event;
      lib_.history_w(history_, &event, H_ENTER, typed);
    }
    return line_;
  }

 private:
  EditLineEditor(const Libedit& lib, EditLine* el, HistoryW* history, FILE* out,
                 std::unique_ptr<Output> output)
      : lib_(lib), el_(el), history_(history), out_(out), output_(std::move(output)) {
    HistEventW event;
    lib_.history_w(history_, &event, H_SETSIZE, 1000);  // in memory only: no file is kept
    lib_.el_wset(el_, EL_HIST, lib_.history_w, history_);
    lib_.el_wset(el_, EL_CLIENTDATA, this);
    lib_.el_wset(el_, EL_PROMPT, &EditLineEditor::prompt_of);
    lib_.el_wset(el_, EL_EDITOR, L"emacs");
    // Put the terminal back before ^C ends the program or ^Z stops it, and take it again
    // when it goes on.
    lib_.el_wset(el_, EL_SIGNAL, 1);
    // After libedit has done its part, these signals come on to a handler of ours, which
    // interrupts the wait for a key (no SA_RESTART), so that the line is drawn again at once.
    // They are let in only during that wait: one that came while the program was busy (or
    // stopped just before it waited) is taken when the wait starts, never lost between the
    // look at the flag and the wait, and no write of ours is ever interrupted by them.
    struct sigaction action = {};
    action.sa_handler = note_redraw;
    sigaction(SIGWINCH, &action, &saved_winch_);
    sigaction(SIGCONT, &action, &saved_cont_);
    sigset_t redraw_signals;
    sigemptyset(&redraw_signals);
    sigaddset(&redraw_signals, SIGWINCH);
    sigaddset(&redraw_signals, SIGCONT);
    sigprocmask(SIG_BLOCK, &redraw_signals, &saved_mask_);
    waiting_mask_ = saved_mask_;
    sigdelset(&waiting_mask_, SIGWINCH);
    sigdelset(&waiting_mask_, SIGCONT);
    lib_.el_wset(el_, EL_GETCFN, &EditLineEditor::read_key);
    // The keys of a shell's line, whatever sequences this terminal sends for them. A Tab
    // separates answers, as it does in a batch: it is not a request to complete.
    const wchar_t* const bindings[][2] = {
        {L"\033[D", L"ed-prev-char"},         {L"\033OD", L"ed-prev-char"},
        {L"\033[C", L"ed-next-char"},         {L"\033OC", L"ed-next-char"},
        {L"\033[A", L"ed-prev-history"},      {L"\033OA", L"ed-prev-history"},
        {L"\033[B", L"ed-next-history"},      {L"\033OB", L"ed-next-history"},
        {L"\033[H", L"ed-move-to-beg"},       {L"\033OH", L"ed-move-to-beg"},
        {L"\033[1~", L"ed-move-to-beg"},      {L"^A", L"ed-move-to-beg"},
        {L"\033[F", L"ed-move-to-end"},       {L"\033OF", L"ed-move-to-end"},
        {L"\033[4~", L"ed-move-to-end"},      {L"^E", L"ed-move-to-end"},
        {L"^W", L"ed-delete-prev-word"},      {L"^U", L"vi-kill-line-prev"},
        {L"\033[3~", L"ed-delete-next-char"}, {L"^I", L"ed-insert"},
    };
    for (const auto& [keys, command] : bindings) lib_.el_wset(el_, EL_BIND, keys, command, nullptr);
  }

  // Keys typed while the editor does not hold the terminal (before it starts, or while the
  // program works between two lines) meet the terminal's own line editing, which keeps a ^D
  // among them as a mark that ends its read there; once libedit takes the terminal out of
  // that mode, the mark reaches it as a NUL byte, taken for a NUL typed (^@). So the whole
  // lines typed ahead, and the end of the input among them, are read first in the terminal's
  // own mode, and handed to libedit in turn, a ^D as the terminal's end-of-file key. A line
  // only begun is left to libedit, which reads it as typed.
  void take_typed_ahead() {
    termios modes;
    if (ahead_ended_ || tcgetpgrp(kStandardInput) != getpgrp() ||
        tcgetattr(kStandardInput, &modes) != 0 || !(modes.c_lflag & ICANON))
      return;
    for (;;) {
      // In this mode the terminal is ready only with a whole line or the end of the input
      // to give, so the read does not wait.
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(kStandardInput, &ready);
      timeval now = {};
      const int waited = select(kStandardInput + 1, &ready, nullptr, nullptr, &now);
      if (waited < 0 && errno == EINTR) continue;
      if (waited <= 0) return;  // an error is met again, and told, where libedit reads
      char bytes[4096];
      const ssize_t n = ::read(kStandardInput, bytes, sizeof bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return;
      if (n == 0) {
        ahead_ended_ = true;
        end_of_file_key_ = modes.c_cc[VEOF];
        return;
      }
      ahead_.append(bytes, n);
    }
  }

  // The signals that libedit takes, to put the terminal back, before they end or stop the
  // program; the others it takes are the redraw signals.
  static const sigset_t& ending_signals() {
    static const sigset_t signals = [] {
      sigset_t set;
      sigemptyset(&set);
      for (const int number : {SIGINT, SIGQUIT, SIGTSTP, SIGHUP, SIGTERM}) sigaddset(&set, number);
      return set;
    }();
    return signals;
  }

  static EditLineEditor& editor_of(EditLine* el) {
    EditLineEditor* self = nullptr;
    libedit()->el_wget(el, EL_CLIENTDATA, &self);
    return *self;
  }

  // One byte from the terminal, waited for as the console waits for a pipe: a terminal left
  // non-blocking by whoever shares it is not the end of the input.
  static int read_key(EditLine* el, wchar_t* key) {
    EditLineEditor& self = editor_of(el);
    if (self.ahead_taken_ < self.ahead_.size()) {
      *key = key_of(self.ahead_[self.ahead_taken_++]);
      return 1;
    }
    self.ahead_.clear();
    self.ahead_taken_ = 0;
    if (self.ahead_ended_) {
      self.ahead_ended_ = false;
      *key = key_of(self.end_of_file_key_);
      return 1;
    }
    for (;;) {
      if (redraw) {
        redraw = 0;
        self.lib_.el_resize(el);
        self.lib_.el_wset(el, EL_REFRESH);
      }
      // A job in the background of this terminal reads at once, so that the terminal stops
      // it (or fails the read, where it may not be stopped), as it would any program. Every
      // other reader waits here: the foreground job, and one for which the terminal is not
      // the controlling one (started with setsid, say), which nothing stops and whose read,
      // where the terminal was left non-blocking, would otherwise return at once again and
      // again until a key came.
      const pid_t foreground = tcgetpgrp(kStandardInput);
      if (foreground < 0 || foreground == getpgrp()) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(kStandardInput, &ready);
        const int waited =
            pselect(kStandardInput + 1, &ready, nullptr, nullptr, nullptr, &self.waiting_mask_);
        if (waited < 0 && errno == EINTR) continue;
        if (waited < 0) {
          self.read_error_ = errno;
          return -1;
        }
      }
      // The signals are let in for the read too: one in the background is stopped in it,
      // and goes on in it, waiting, once brought to the foreground.
      unsigned char byte;
      sigset_t busy;
      sigprocmask(SIG_SETMASK, &self.waiting_mask_, &busy);
      const ssize_t n = ::read(kStandardInput, &byte, 1);
      const int read_errno = errno;
      sigprocmask(SIG_SETMASK, &busy, nullptr);
      errno = read_errno;
      if (n == 1) {
        *key = key_of(byte);
        return 1;
      }
      if (n == 0) return 0;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        self.read_error_ = errno;
        return -1;
      }
    }
  }

  static wchar_t* prompt_of(EditLine* el) { return editor_of(el).prompt_.data(); }

  const Libedit& lib_;
  EditLine* el_;
  HistoryW* history_;
  FILE* out_;
  std::unique_ptr<Output> output_;
  struct sigaction saved_winch_ = {};
  struct sigaction saved_cont_ = {};
  sigset_t saved_mask_ = {};    // the signals blocked before, put back at the end
  sigset_t waiting_mask_ = {};  // those blocked while a key is waited for
  std::wstring prompt_;
  std::string line_;
  int read_error_ = 0;
  std::string ahead_;            // the lines typed ahead, read in the terminal's own mode
  std::size_t ahead_taken_ = 0;  // how much of them libedit has had
  bool ahead_ended_ = false;     // whether the input ended after them
  unsigned char end_of_file_key_ = 0;
};

// Whether the terminal's type is one an editor can drive: set, and not "dumb".
bool drivable_terminal() {
  const char* term = std::getenv("TERM");
  return term && *term && std::strcmp(term, "dumb") != 0;
}

}  // namespace

std::unique_ptr<LineEditor> open_line_editor() {
  if (!is_terminal(kStandardInput) || !is_terminal(kStandardOutput) || !drivable_terminal())
    return nullptr;
  const Libedit* const lib = libedit();
  if (!lib) return nullptr;
  // libedit does not survive running out of memory while it starts (it then frees parts it
  // has not made yet), so it is started only with room to spare; without, the terminal is
  // read plainly, as where libedit is not installed.
  if (!memory_to_spare(kRoomToStart)) return nullptr;
  return EditLineEditor::open(*lib);
}

#else

const char* const kLineEditorName = nullptr;

std::unique_ptr<LineEditor> open_line_editor() { return nullptr; }

#endif
