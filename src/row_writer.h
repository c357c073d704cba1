// The writing of rows, alike in every mode: the format, a name as a field, the figures for a
// spreadsheet whose decimal mark is a comma.
#ifndef ZENICORR_ROW_WRITER_H_
#define ZENICORR_ROW_WRITER_H_

#include <string>
#include <string_view>

class Writer;

// How the rows are written: tab-separated (--table) or as CSV (--csv).
enum class TableFormat { kTabs, kCsv };

// `name` as a field of a row of `format`, quoted wherever it would not read back as itself.
// The result may be a view of `scratch`.
std::string_view name_field(std::string_view name, TableFormat format, bool decimal_comma,
                            std::string& scratch);

// Writes `x` after a semicolon, as --csv writes it with its decimal point a comma, for a
// spreadsheet whose decimal mark is a comma.
void print_decimal_comma(Writer& out, double x);

// Writes `x` as a field after `separator`, or after a semicolon with a decimal comma; with
// `has` false, an empty field (a figure that cannot be had, as an error with no degree of
// freedom left).
void print_figure(Writer& out, std::string_view separator, bool decimal_comma, double x,
                  bool has = true);

#endif  // ZENICORR_ROW_WRITER_H_
