#include "table.h"

#include <string>
#include <string_view>
#include <vector>

#include "fail.h"
#include "records.h"
#include "reduction.h"
#include "rows.h"
#include "system.h"
#include "writer.h"

namespace {

// Reduces every observation of one file; false when a line or the file failed.
bool reduce_file(Writer& out, LineParser& parser, int fd, std::string_view file,
                 TableFormat format) {
  const std::string_view sep = format == TableFormat::kCsv ? "," : "\t";
  std::string scratch;
  return read_records(out, parser, fd, file, [&](const ParsedLine& p, long) {
    const Reduction r = reduce(p.alpha1, p.alpha2, p.m1, p.m2);
    out.print(name_field(p.name, format, scratch), sep, p.alpha1, sep, p.alpha2, sep, p.m1, sep,
              p.m2, sep, r.sec1, sep, r.sec2, sep, r.bc, sep, r.m0, sep, r.mbol, "\n");
  });
}

}  // namespace

int run_table(TableFormat format, int argc, const char* const* args) {
  const bool csv = format == TableFormat::kCsv;
  std::vector<const char*> files;
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = args[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      report(arg, std::string("no such option of ") + (csv ? "--csv" : "--table") +
                      " (usage: zenicorr --table | --csv [--] [FILE]...)");
      return 2;
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.empty()) files.push_back("-");

  Writer out(kStandardOutput);
  out.print(csv ? "name,alpha1,alpha2,m1,m2,sec1,sec2,B.C.,m0,m_bol\n"
                : "name\talpha1\talpha2\tm1\tm2\tsec1\tsec2\tB.C.\tm0\tm_bol\n");
  LineParser parser;
  const bool ok = read_files(out, files, [&](int fd, std::string_view file) {
    return reduce_file(out, parser, fd, file, format);
  });
  out.flush();
  return ok ? 0 : 1;
}
