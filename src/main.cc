// zenicorr: the dialogue on the standard streams; any failure of theirs ends it, reported once.
#include <memory>
#include <new>
#include <string_view>

#include "console.h"
#include "dialogue.h"
#include "fail.h"
#include "fit_mode.h"
#include "line_editor.h"
#include "system.h"
#include "table.h"

namespace {

const char kUsage[] =
    "Usage: zenicorr [--help | --version]\n"
    "       zenicorr --table | --csv [--] [FILE]...\n"
    "       zenicorr --fit [--common] [--residuals] [--airmass=MODEL] [--altitude] [--csv]\n"
    "                [--] [FILE]...\n"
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
    "With --table, each FILE in turn (standard input when there is none, or for -) holds one\n"
    "observation a line, \"alpha1 alpha2 m1 m2\" after an optional name (a first field that\n"
    "is not a number), separated by white space or by commas, double-quoted fields included.\n"
    "Blank lines, lines starting with # and a first line with no number are skipped. Each\n"
    "number is a whole decimal number. It writes a header and then a row for each line,\n"
    "tab-separated (--csv: comma-separated), every number with six decimals:\n"
    "    name alpha1 alpha2 m1 m2 sec1 sec2 B.C. m0 m_bol\n"
    "A bad line or file is reported on standard error, \"zenicorr: FILE:LINE: why\", and the\n"
    "rest is still read; the exit status is then 1 (2 for an unknown option).\n"
    "\n"
    "With --fit, a line holds one observation, \"alpha m\" after an optional name, or two in\n"
    "the table's form, and each star's observations are fitted by least squares with the\n"
    "magnitude linear in the air mass; a row a star:\n"
    "    name n airmass_min airmass_max B.C. B.C._error m0 m0_error m_bol m_bol_error rms\n"
    "--common fits one B.C. for all the stars of the night, each with its own zero point;\n"
    "--residuals writes a row an observation: name line alpha airmass m fitted residual.\n"
    "--airmass=secant (the default), hardie, young or kasten-young chooses the air mass;\n"
    "--altitude reads the angles as altitudes above the horizon.\n"
    "\n"
    "Exit status: 0 when the dialogue ends, at a closing answer other than 1 or at the\n"
    "end of the input; 1 when the input cannot be read or the output cannot be written.\n"
    "\n"
    "The manual: man zenicorr (on Windows, zenicorr.txt beside zenicorr.exe).\n";

const char kVersion[] = "zenicorr " ZENICORR_VERSION "\n";
const char kTableMode[] = "Table mode: zenicorr --table | --csv [FILE]... (see --help)\n";
// The licence by the name and place the install gives it on each platform.
#ifdef _WIN32
const char kLicence[] =
    "Free software under the MIT licence: see LICENSE.txt beside zenicorr.exe.\n";
// Windows has no libedit, but its console edits the typed line and recalls earlier ones.
const char kNoLineEditor[] = "by the Windows console";
#else
const char kLicence[] =
    "Free software under the MIT licence: see share/doc/zenicorr/copyright where\n"
    "zenicorr is installed (/usr/share/doc/zenicorr/copyright from the .deb).\n";
const char kNoLineEditor[] = "not built in";
#endif

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler([] { fail("out of memory"); });
  open_standard_streams();
  // Only a first argument of --help, --version, --table, --csv or --fit means anything; any other
  // argument, such as the path of a file dropped on the program, is ignored and the dialogue
  // starts.
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "--fit") return run_fit(argc - 2, argv + 2);
  if (command == "--table" || command == "--csv")
    return run_table(command == "--csv" ? TableFormat::kCsv : TableFormat::kTabs, argc - 2,
                     argv + 2);
  Console con(kStandardInput, kStandardOutput);
  // Static, so that a failure's exit destroys it too and the terminal is put back.
  static const std::unique_ptr<LineEditor> editor = open_line_editor();
  if (editor) con.read_lines_from(editor.get());
  if (command == "--help")
    con.print(kUsage);
  else if (command == "--version")
    con.print(kVersion, "Line editing: ", kLineEditorName ? kLineEditorName : kNoLineEditor, "\n",
              kTableMode, kLicence);
  else
    dialogue(con);
  con.flush();
  con.give_back_unread();
  return 0;
}
