// zenicorr: the dialogue on the standard streams; any failure of theirs ends it, reported once.
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "calibrate_mode.h"
#include "console.h"
#include "dialogue.h"
#include "fail.h"
#include "fit_mode.h"
#include "line_editor.h"
#include "system.h"
#include "table.h"

namespace {

// One literal, printed whole for --help and -h. It restates options, column roles and exit
// statuses that the code decides elsewhere, so a change to one of them has to be repeated here by
// hand. The status 2 it gives for a usage error is what check_dialogue_arguments returns.
const char kUsage[] =
    "Usage: zenicorr [-h | --help | --version]\n"
    "       zenicorr --table | --csv [OPTION]... [--] [FILE]...\n"
    "       zenicorr --fit [OPTION]... [--] [FILE]...\n"
    "       zenicorr --calibrate [OPTION]... [--] [FILE]...\n"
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
    "observation a line, \"alpha1 alpha2 m1 m2\" after an optional name. A file's separator\n"
    "is found on its first line: a tab, else a semicolon (numbers may then take a decimal\n"
    "comma), else two commas or more, else white space, where a name may hold blanks\n"
    "(51 Peg 30 60 5 5.3; one that ends in a number is quoted: \"HD 1234\"). A first line\n"
    "(or a comment before the first record) naming the columns gives them, in any order,\n"
    "others passed over; a first line with no number is skipped, as are blank lines and\n"
    "lines starting with #. Each number is a whole decimal number. It writes a header and\n"
    "then a row for each line, tab-separated (--csv: comma-separated), six decimals:\n"
    "    name alpha1 alpha2 m1 m2 sec1 sec2 B.C. m0 m_bol\n"
    "  --separator=tab|semicolon|comma|blank   the separator of every file\n"
    "  --decimal-comma   with --csv: semicolons between fields, decimal commas\n"
    "  --altitude        the angles are altitudes above the horizon (alpha = 90 - h)\n"
    "  --columns=ROLE=COLUMN,...   the columns by a header's name or a number from 1\n"
    "  --standard-names  k m_zenith m_outside for B.C. m0 m_bol (k = -B.C.)\n"
    "  --strict          a warning fails its line\n"
    "The header names, case and \" _-.\" ignored, and their roles:\n"
    "    name: name star object target id starid   filter: filter filt band passband\n"
    "    alpha (zenith angle): alpha z zenith zd zenithangle\n"
    "    altitude: alt altitude elevation el altobj   airmass: airmass x amass secz\n"
    "    m: m mag magnitude instmag minst   merr: merr magerr err error sigma emag\n"
    "    and alpha1 alpha2 m1 m2 airmass1 airmass2 altitude1 altitude2\n"
    "A bad line or file is reported on standard error, \"zenicorr: FILE:LINE: why\", and the\n"
    "rest is still read; the exit status is then 1 (2 for a usage error). An angle not\n"
    "above the horizon, two angles of one secant and a positive B.C. are warned of,\n"
    "\"zenicorr: FILE:LINE: warning: ...\", and the row is still written.\n"
    "\n"
    "With --fit, a line holds one observation, \"alpha m\" after an optional name, or two in\n"
    "the table's form, or the columns a header names (air masses, altitudes, filters and\n"
    "errors among them); a file whose first line is #TYPE=EXTENDED is read as the AAVSO's\n"
    "Extended File Format, and AstroImageJ's Source_AMag_T1, _C2, ... columns are stars.\n"
    "Each star's observations in each filter are fitted by least squares, the magnitude\n"
    "linear in the air mass, weighted by 1/merr^2 where errors are given, with the standard\n"
    "errors from the residuals; a row a star and filter:\n"
    "    name [filter] n [clipped] airmass_min airmass_max B.C. B.C._error m0 m0_error\n"
    "    m_bol m_bol_error rms [chi2] dof\n"
    "  --common          one B.C. a filter for all the stars, each its own zero point\n"
    "  --residuals       a row an observation: name [filter] line alpha airmass m fitted\n"
    "                    residual [used]\n"
    "  --airmass=MODEL   secant (the default, the dialogue's), hardie, young, kasten-young\n"
    "  --clip=K          leave out, round by round, what lies beyond K times the scatter\n"
    "  --absolute-errors the magnitudes' errors as given, not scaled by the scatter\n"
    "  --unweighted      pass over an error column\n"
    "  --csv, --decimal-comma, --separator, --altitude, --columns, --standard-names and\n"
    "  --strict as for --table\n"
    "  --site=LAT,LON[,HEIGHT]  the observatory (degrees, east positive; metres): a header\n"
    "                    of times and a magnitude (jd, mjd, date and time, dateobs) then\n"
    "                    gives each altitude, the star's J2000 place from ra and dec\n"
    "                    columns (ra_h, ra_deg) or from --stars\n"
    "  --stars=FILE      each star's name, RA and Dec (J2000) once, for logs of names\n"
    "  --ra-unit=h|deg   the unit of a decimal RA whose header does not say\n"
    "  --residuals adds the computed altitude; HJD and BJD are refused (UTC is needed)\n"
    "A star seen at fewer than two air masses is reported, as a bad line is (status 1).\n"
    "\n"
    "With --calibrate, the files are read as --fit reads them, and the standard stars, the\n"
    "lines with a catalogue magnitude (a column std, mstd, mcat, catalog or refmag), give\n"
    "each filter's transformation by least squares, m - std = zp + k X + c C, with X the\n"
    "air mass and C the catalogue colour (a column colour, color, ci, bv or B-V, V-R, ...);\n"
    "a column use, incl, include or flag of F, 0 or n keeps a line out of the fit. A row a\n"
    "filter:\n"
    "    filter n zp zp_error k k_error c c_error rms dof\n"
    "  --extinction=FILTER=K,...   k held at K (K alone: in every filter), the rest fitted\n"
    "  --second-order    the term k2 X C too\n"
    "  --apply           then a second table, after a blank line, of the other stars:\n"
    "                    name filter n std std_error colour colour_error\n"
    "  --colour=F1-F2    a star without a colour given takes the one its observations in\n"
    "                    the filters F1 and F2 give (--colour=B-V)\n"
    "  --clip=K          standards beyond K times the scatter of the others left out\n"
    "  --residuals       a row a standard: name filter line [altitude] airmass colour m\n"
    "                    std fitted residual used\n"
    "  --absolute-errors the magnitudes' errors taken as given, not scaled by the scatter\n"
    "  --airmass, --site, --stars, --ra-unit, --csv, --columns and the options of --table\n"
    "  as for --fit\n"
    "\n"
    "Exit status: 0 when the dialogue ends, at a closing answer other than 1 or at the\n"
    "end of the input; 1 when the input cannot be read or the output cannot be written;\n"
    "2 for a usage error.\n"
    "\n"
    "The manual: man zenicorr (on Windows, zenicorr.txt beside zenicorr.exe).\n";

// ZENICORR_VERSION has to be defined as a string literal before this point: the three pieces are
// joined as adjacent literals, and a bare number there would not compile.
const char kVersion[] = "zenicorr " ZENICORR_VERSION "\n";
const char kTableMode[] = "Table mode: zenicorr --table | --csv [FILE]... (see --help)\n";
// The licence by the name and place the install gives it on each platform.
#ifdef _WIN32
const char kLicence[] =
    "Free software under the MIT licence: see LICENSE.txt beside zenicorr.exe.\n";
// Windows has no libedit, but its console edits the typed line and recalls earlier ones.
const char kNoLineEditor[] = "by the Windows console";
#else
// Both branches define the same two names, so main prints them with no platform test of its own.
// The paths are plain text and have to follow the install if it moves them.
const char kLicence[] =
    "Free software under the MIT licence: see share/doc/zenicorr/copyright where\n"
    "zenicorr is installed (/usr/share/doc/zenicorr/copyright from the .deb).\n";
// Printed only where kLineEditorName is null: --version then says "Line editing: not built in".
const char kNoLineEditor[] = "not built in";
#endif

// The dialogue reads no argument. A misspelt option is told, not taken for the dialogue's
// input: 2 once it is reported. A file given, or dropped on the program, still starts the
// dialogue, after a word on how to reduce it, so that standard output stays the dialogue's
// alone: 0.
int check_dialogue_arguments(int argc, char** argv) {
  // First pass, for options alone. It ends before any file is spoken of, so a misspelt option
  // ahead of -- gives one message and status 2: for `zenicorr a.txt --tabel` nothing is said of
  // a.txt.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    // The size test comes first so that arg[0] is not read from an empty argument, and a lone -
    // does not count as an option. The mode names pass too, though main acts on them only as the
    // first argument: in `zenicorr a.txt --csv` the --csv is no misspelling, and the dialogue
    // still starts.
    if (arg.size() > 1 && arg[0] == '-' && arg != "--table" && arg != "--csv" && arg != "--fit" &&
        arg != "--calibrate" && arg != "--help" && arg != "-h" && arg != "--version") {
      report("unknown option " + std::string(arg) + " (see zenicorr --help)", "");
      return 2;
    }
  }
  // Second pass, reached only when no option was unknown. `options` turns false at the first --,
  // which is itself passed over; from there each argument is told of as a file, even one that
  // starts with a dash.
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (!options || arg.size() <= 1 || arg[0] != '-') {
      report(
          std::string(arg) + " is not read; to reduce a file: zenicorr --table " + std::string(arg),
          "");
    }
  }
  // 0 even after messages: main takes any other value as a reason to leave before the dialogue.
  return 0;
}

}  // namespace

// Chooses by the first argument alone. The modes that read files return their own status at once;
// --help, --version and the dialogue share the Console and the closing steps at the end.
int main(int argc, char** argv) {
  // operator new calls its handler again and again until memory is found, so a handler has to end
  // the program or throw; this one relies on fail not returning. Set first, it covers the
  // allocations of the modes too.
  std::set_new_handler([] { fail("out of memory"); });
  open_standard_streams();
  // argv[1] is read only where argc counts it; with no argument no mode matches and the dialogue
  // starts.
  const std::string_view command = argc > 1 ? argv[1] : "";
  // The program's name and the mode's are dropped: for `zenicorr --fit --common a.txt`, argc is 4
  // and run_fit gets 2 arguments, the first being --common.
  if (command == "--fit") return run_fit(argc - 2, argv + 2);
  if (command == "--calibrate") return run_calibrate(argc - 2, argv + 2);
  if (command == "--table" || command == "--csv")
    return run_table(command == "--csv" ? TableFormat::kCsv : TableFormat::kTabs, argc - 2,
                     argv + 2);
  // Only the first argument is compared, so `zenicorr --help --tabel` prints the usage and its
  // second argument is not checked.
  const bool help = command == "--help" || command == "-h", version = command == "--version";
  if (!help && !version) {
    // Done before the line editor is opened, so that a usage error leaves before there is one to
    // put away.
    if (const int status = check_dialogue_arguments(argc, argv)) return status;
  }
  // A local, where the editor below is a static: on a normal return con is destroyed first, so the
  // pointer it is given does not outlive the editor.
  Console con(kStandardInput, kStandardOutput);
  // Static, so that a failure's exit destroys it too and the terminal is put back.
  static const std::unique_ptr<LineEditor> editor = open_line_editor();
  // The static keeps ownership and con gets a bare pointer. open_line_editor may give null, and
  // con then stays with the descriptors it was built on.
  if (editor) con.read_lines_from(editor.get());
  if (help)
    con.print(kUsage);
  else if (version)
    con.print(kVersion, "Line editing: ", kLineEditorName ? kLineEditorName : kNoLineEditor, "\n",
              kTableMode, kLicence);
  else
    dialogue(con);
  // Flushed before the return, while a failed write can still change the exit status: the usage
  // promises 1 when the output cannot be written.
  con.flush();
  con.give_back_unread();
  // dialogue returns nothing, so whatever gets this far ends with 0, a dialogue whose file
  // arguments were told of as not read included.
  return 0;
}
