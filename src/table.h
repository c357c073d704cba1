// A night's stars at once: observations a line in, a table of their reductions out.
#ifndef ZENICORR_TABLE_H_
#define ZENICORR_TABLE_H_

#include "command_line.h"

// The table mode: `args` are the options and files that follow --table or --csv. Returns the
// exit status: 0 when every line was reduced, 1 when a line or a file failed, 2 for a usage
// error.
int run_table(TableFormat format, int argc, const char* const* args);

#endif  // ZENICORR_TABLE_H_
