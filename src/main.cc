// zenicorr: the dialogue on the standard streams; any failure of theirs ends it, reported once.
#include <memory>
#include <new>
#include <string_view>

#include "console.h"
#include "fail.h"
#include "line_editor.h"
#include "system.h"
#include "zenicorr.h"

namespace {

const char kUsage[] =
    "Usage: zenicorr [--help | --version]\n"
    "\n"
    "Reduces two observations of one star, the visual magnitudes m1 and m2 measured at\n"
    "the zenith angles alpha1 and alpha2 (degrees), taking the magnitude as linear in the\n"
    "secant of the zenith angle. It prints B.C. (the slope, sign reversed), m0 (the\n"
    "magnitude at the zenith) and m_bol (above the atmosphere).\n"
    "\n"
    "It asks for alpha1, alpha2, m1 and m2, one number each, then whether to go on:\n"
    "1 runs another pass, any other integer ends. Several answers may stand on one line,\n"
    "so a batch can be piped through it, a pass a line:\n"
    "    echo 30 60 5 5.3 0 | zenicorr\n"
    "\n"
    "Exit status: 0 when the dialogue ends, at a closing answer other than 1 or at the\n"
    "end of the input; 1 when the input cannot be read or the output cannot be written.\n"
    "\n"
    "The manual: man zenicorr (on Windows, zenicorr.txt beside zenicorr.exe).\n";

const char kVersion[] = "zenicorr " ZENICORR_VERSION "\n";
const char kLicence[] = "Free software under the MIT licence: see the LICENSE file.\n";

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler([] { fail("out of memory"); });
  open_standard_streams();
  // Only a first argument of --help or --version means anything; any other argument, such
  // as the path of a file dropped on the program, is ignored and the dialogue starts.
  const std::string_view command = argc > 1 ? argv[1] : "";
  Console con(kStandardInput, kStandardOutput);
  // Static, so that a failure's exit destroys it too and the terminal is put back.
  static const std::unique_ptr<LineEditor> editor =
      open_line_editor(kStandardInput, kStandardOutput);
  if (editor) con.read_lines_from(editor.get());
  if (command == "--help")
    con.print(kUsage);
  else if (command == "--version")
    con.print(kVersion, "Line editing: ", kLineEditorName ? kLineEditorName : "not built in",
              "\n", kLicence);
  else
    dialogue(con);
  con.flush();
  con.give_back_unread();
  return 0;
}
