#include "record_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct LineCase {
  const char* line;
  Record::Kind kind;
  std::string name_or_error;
  double alpha1 = 0, alpha2 = 0, m1 = 0, m2 = 0;
};

// Each line as the first of its file, its separator found on it, and as a later line of a
// file of the separator it shows.
void check(RecordParser& parser, const LineCase& c, bool first) {
  SCOPED_TRACE(testing::Message() << "line: " << c.line << (first ? " (first)" : ""));
  if (first)
    parser.start_file();
  else
    parser.start_file(find_separator(c.line));
  const Record p = parser.parse(c.line, first ? 1 : 2);
  ASSERT_EQ(p.kind, c.kind) << p.error;
  if (p.kind == Record::kBad) {
    EXPECT_EQ(p.error, c.name_or_error);
  }
  if (p.kind != Record::kObservation) return;
  EXPECT_EQ(p.name, c.name_or_error);
  EXPECT_EQ(p.alpha1, c.alpha1);
  EXPECT_EQ(p.alpha2, c.alpha2);
  EXPECT_EQ(p.m1, c.m1);
  EXPECT_EQ(p.m2, c.m2);
}

constexpr auto kRow = Record::kObservation;
constexpr auto kBad = Record::kBad;
constexpr auto kNothing = Record::kNothing;
const char kCount[] = " where 4 numbers are needed: alpha1 alpha2 m1 m2";
const char kOptional[] = ", after an optional name that is not a number";

// Lines anywhere in a file, the first included.
const LineCase kLines[] = {
    // clang-format off
    // White space.
    {"30 60 5 5.3", kRow, "", 30, 60, 5, 5.3},
    {"HD100000 30.58 41.44 4.778 4.803", kRow, "HD100000", 30.58, 41.44, 4.778, 4.803},
    {"-30 -60 +5 -5.3e0", kRow, "", -30, -60, 5, -5.3},
    {"\"Alpha Cen\" 10 50 6.2 6.5", kRow, "Alpha Cen", 10, 50, 6.2, 6.5},
    {"\"say \"\"hi\"\"\" 10 50 6.2 6.5", kRow, "say \"hi\"", 10, 50, 6.2, 6.5},
    {"\"a,b,c\" 10 50 6.2 6.5", kRow, "a,b,c", 10, 50, 6.2, 6.5},
    {"A,B 10 50 6.2 6.5", kRow, "A,B", 10, 50, 6.2, 6.5},
    {"Smith\"s 10 50 6.2 6.5", kRow, "Smith\"s", 10, 50, 6.2, 6.5},
    {"\"30\" 60 5 5.3", kRow, "", 30, 60, 5, 5.3},
    {"NGC\xc2\xa0" "104 10 50 6.2 6.5", kRow, "NGC\xc2\xa0" "104", 10, 50, 6.2, 6.5},
    // Commas, as spreadsheets save them.
    {"30,60,5,5.3", kRow, "", 30, 60, 5, 5.3},
    {"HD1,30,60,5,5.3", kRow, "HD1", 30, 60, 5, 5.3},
    {" HD1 , 30 , 60, 5 ,5.3 ", kRow, "HD1", 30, 60, 5, 5.3},
    {"Alpha Cen,10,50,6.2,6.5", kRow, "Alpha Cen", 10, 50, 6.2, 6.5},
    {"\"Smith, J\",\"10\",50,6.2,\"6.5\"", kRow, "Smith, J", 10, 50, 6.2, 6.5},
    {"\"\"\"q\"\"\",10,50,6.2,6.5", kRow, "\"q\"", 10, 50, 6.2, 6.5},
    {"\"\",10,50,6.2,6.5", kRow, "", 10, 50, 6.2, 6.5},
    {",10,50,6.2,6.5", kRow, "", 10, 50, 6.2, 6.5},
    // Nothing.
    {"", kNothing, ""},
    {" \t\r", kNothing, ""},
    {"# alpha1 alpha2 m1 m2", Record::kHeader, ""},
    {"   #30 60 5 5.3", kNothing, ""},
    // Fields that are not numbers: the first of them is named.
    {"30 60 5 5,3", kBad, "field 4 (\"5,3\") is not a number (decimals take a point, not a comma)"},
    {"HD1 30 60 5 5,3", kBad,
     "field 5 (\"5,3\") is not a number (decimals take a point, not a comma)"},
    {"30 - 5 5.3", kBad, "field 2 (\"-\") is not a number"},
    // As a spreadsheet saves CSV where the decimal mark is a comma.
    {"HD1;30,58;41,44;4,778;4,803", kRow, "HD1", 30.58, 41.44, 4.778, 4.803},

    {"30 60 5 NA", kBad, "field 4 (\"NA\") is not a number"},
    {"30 60 inf 5", kBad, "field 3 (\"inf\") is not a number"},
    {"30 60 5 nan", kBad, "field 4 (\"nan\") is not a number"},
    {"0x1e 60 5 5.3", kBad, "3 fields after the name \"0x1e\", where 4 numbers are needed: "
                            "alpha1 alpha2 m1 m2"},
    {"30 0x3c 5 5.3", kBad, "field 2 (\"0x3c\") is not a number"},
    {"30 60 12.5x 5.3", kBad, "field 3 (\"12.5x\") is not a number"},
    {"30 60 5 1e", kBad, "field 4 (\"1e\") is not a number"},
    {"30 60 1e999 5.3", kBad, "field 3 (\"1e999\") is too large for a double"},
    {"S 30 60 5 -1e400", kBad, "field 5 (\"-1e400\") is too large for a double"},
    {"HD1,30,,5,5.3", kBad, "field 3 (\"\") is not a number"},
    {"30,60,5,5.3,", kRow, "", 30, 60, 5, 5.3},
    {"30 60 5 \"\"", kBad, "field 4 (\"\") is not a number"},
    {"30 60 5 x\\\"\x1b[2J", kBad, "field 4 (\"x\\\\\\\"\\x1b[2J\") is not a number"},
    {"30 60 5 1234567890123456789012345678901234567890123456789x", kBad,
     "field 4 (\"1234567890123456789012345678901234567890\"...) is not a number"},
    {"30 60 5 \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
     "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
     kBad,
     "field 4 (\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
     "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\"...) is "
     "not a number"},
    // What a terminal might obey is escaped; UTF-8 is shown as it is.
    {"30 60 5 \xff\xc2\x9b" "2J\xc3\xa9\xed\xa0\x80\xf0\x9f\x8c\x9f\xf0\x9f", kBad,
     "field 4 (\"\\xff\\xc2\\x9b" "2J\xc3\xa9\\xed\\xa0\\x80\xf0\x9f\x8c\x9f\\xf0\\x9f\") is not a number"},
    // A character of three bytes whose last is cut off by one that is not a continuation.
    {"30 60 5 \xe2\x82" "A", kBad, "field 4 (\"\\xe2\\x82" "A\") is not a number"},
    // Too few fields or too many.
    {"30 60 5", kBad, std::string("3 fields,") + kCount + kOptional},
    {"30,60,5", kBad, std::string("3 fields,") + kCount + kOptional},
    {"30", kBad, std::string("1 field,") + kCount + kOptional},
    {"1 2 3 4 5", kBad, std::string("5 fields,") + kCount + kOptional +
                        " (a name that is a number alone is quoted: \"1\")"},
    {"1,2,3,4,5,6", kBad, std::string("6 fields,") + kCount + kOptional},
    // A name that is a number, quoted, before a field that is not; unquoted, in a CSV line.
    {"\"1\" 30 x 5 5.3", kBad, "field 3 (\"x\") is not a number"},
    {"1,30,x,5,5.3", kBad, std::string("5 fields,") + kCount + kOptional},
    {"HD2 30 60 5", kBad, std::string("3 fields after the name \"HD2\",") + kCount},
    {"HD2,30,60,5", kBad, std::string("3 fields after the name \"HD2\",") + kCount},
    {"HD2 30 60 5 5.3 6", kBad,
     "5 fields after the name \"HD2\", where 4 numbers are needed (a name that ends in a number is "
     "quoted: \"HD2 30\")"},
    {"HD2,30,60,5,5.3,6", kBad, std::string("5 fields after the name \"HD2\",") + kCount},
    {"- 60 5 5.3", kBad, std::string("3 fields after the name \"-\",") + kCount},
    // Quotes.
    {"HD1, \"30\" ,60,5,5.3", kRow, "HD1", 30, 60, 5, 5.3},
    {"\"open 30 60 5 5.3", kBad, "field 1: a quote is not closed"},
    {"HD1,30,\"60,5,5.3", kBad, "field 3: a quote is not closed"},
    {"\"a\"b 30 60 5 5.3", kBad, "field 1: text after its closing quote"},
    {"HD1,\"a\" b,60,5,5.3", kBad, "field 2: text after its closing quote"},
    // clang-format on
};

TEST(RecordParser, ReadsEachLineOrSaysWhatIsWrong) {
  RecordParser parser;
  for (const LineCase& c : kLines) {
    check(parser, c, false);
    // None of them is a header: each holds a number, or is no observation at all.
    check(parser, c, true);
  }
}

// The first line of a file that is not blank or a comment, as a spreadsheet or a script
// writes its column names; later, the same line is a bad line.
TEST(RecordParser, AFirstLineWithNoNumberIsAHeader) {
  const struct {
    const char* line;
    const char* later;  // the message it gives after the first line
  } cases[] = {
      {"name alpha1 alpha2 m1 m2", "field 2 (\"alpha1\") is not a number"},
      {"star,z1,z2,m1,m2", "field 2 (\"z1\") is not a number"},
      {"\"star\",\"z 1\",\"z 2\",\"m 1\",\"m 2\",notes,observer",
       "6 fields after the name \"star\", where 4 numbers are needed: alpha1 alpha2 m1 m2"},
      {"alpha1",
       "0 fields after the name \"alpha1\", where 4 numbers are needed: alpha1 alpha2 m1 m2"},
  };
  RecordParser parser;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    parser.start_file();
    EXPECT_EQ(parser.parse(c.line, 1).kind, Record::kHeader);
    const Record later = parser.parse(c.line, 2);
    EXPECT_EQ(later.kind, Record::kBad);
    EXPECT_EQ(later.error, c.later);
  }
  // A number anywhere, even past the fields of an observation, makes it a bad line.
  for (const char* line : {"star,z1,z2,m1,m2,notes,7", "a b c d 1e999", "a b c d e f g 5"}) {
    SCOPED_TRACE(line);
    parser.start_file();
    EXPECT_EQ(parser.parse(line, 1).kind, Record::kBad);
  }
}

// A quoted field with a doubled quote inside is copied out of the line into the parser's own
// buffer, which holds a field as long as a line; the next line's quoted fields are copied to
// its start again.
TEST(RecordParser, TakesQuotedFieldsAsLongAsALine) {
  RecordParser parser;
  std::string name(kMaxRecordBytes - 20, 'x');
  name[100] = '"';
  std::string quoted;
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  std::string line(1, '"');
  line.append(quoted, 0, kMaxRecordBytes - 30).append("\",1,2,3,4");
  ASSERT_LE(line.size(), kMaxRecordBytes);
  parser.start_file();
  const Record p = parser.parse(line, 1);
  ASSERT_EQ(p.kind, Record::kObservation) << p.error;
  EXPECT_EQ(p.name, std::string_view(name).substr(0, kMaxRecordBytes - 31));
  const Record second = parser.parse("\"a\"\"b\",1,2,3,4", 2);
  ASSERT_EQ(second.kind, Record::kObservation) << second.error;
  EXPECT_EQ(second.name, "a\"b");
}

bool same(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

// A line with a blank before it is read field by field; the plain lines of a file separated
// by white space, those without one, are read in one pass. Lines near the plain shape, and
// just past it, must read alike both ways: the same kind, name, numbers and message.
TEST(RecordParser, ReadsAPlainLineAsItsFieldsSay) {
  const char* const names[] = {"HD100000",
                               "Alpha",
                               "x",
                               "#c",
                               "\"Q\"",
                               "A,B",
                               "Smith\"s",
                               "NGC\xc2\xa0\x31\x30\x34",  // "104" after a no-break space
                               "-",
                               "+x",
                               ".x",
                               "e5",
                               "0x1e",
                               "\xff"};
  const char* const numbers[] = {"30",
                                 "-30",
                                 "+5",
                                 "5.",
                                 ".5",
                                 "0",
                                 "-0",
                                 "0.000001",
                                 "12.345678",
                                 "1234567890123456789",
                                 "12345678901234567890",
                                 "9007199254740993",
                                 "1e5",
                                 "5,3",
                                 "-",
                                 ".",
                                 "1.2.3",
                                 "12.5x",
                                 "1e999",
                                 "00000000000000000000000001",
                                 "1.00000000000000000001"};
  const char* const gaps[] = {" ", "\t", "  ", " \t\v", ",", "\f"};
  std::mt19937 random(19);
  const auto pick = [&](const auto& from) { return from[random() % std::size(from)]; };
  RecordParser parser, after;
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    if (random() % 4) line += pick(names);
    const int fields = 3 + static_cast<int>(random() % 3);
    for (int k = 0; k < fields; ++k) {
      if (k > 0 || !line.empty()) line += random() % 8 ? " " : pick(gaps);
      line += random() % 3 ? pick(numbers) : numbers[random() % 8];
    }
    if (random() % 8 == 0) line += pick(gaps);
    const bool first = random() % 2;
    SCOPED_TRACE(testing::Message() << "line: " << line << (first ? " (first)" : ""));
    for (RecordParser* each : {&parser, &after}) {
      each->start_file(Separator::kBlank);
      if (!first) each->pass_over();
    }
    const Record p = parser.parse(line, 1);
    const std::string after_blank = " " + line;
    const Record q = after.parse(after_blank, 1);
    ASSERT_EQ(p.kind, q.kind);
    EXPECT_EQ(p.name, q.name);
    EXPECT_EQ(p.error, q.error);
    EXPECT_TRUE(same(p.alpha1, q.alpha1) && same(p.alpha2, q.alpha2) && same(p.m1, q.m1) &&
                same(p.m2, q.m2));
  }
}

// What a file of `lines` reads as, record by record, joining lines while a quote is open as the
// table mode does: each record's first line and its name, or its message.
std::vector<std::string> records_of(const std::vector<std::string>& lines,
                                    std::optional<Separator> forced = {}) {
  RecordParser parser;
  if (forced)
    parser.start_file(*forced);
  else
    parser.start_file();
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const long start = static_cast<long>(i) + 1;
    std::string record = lines[i];
    Record p = parser.parse(record, start);
    while (p.kind == Record::kBad && parser.quote_open() && i + 1 < lines.size()) {
      record += "\n" + lines[++i];
      p = parser.parse_more(record, start);
    }
    const std::string at = std::to_string(start) + ": ";
    if (p.kind == Record::kObservation) out.push_back(at + std::string(p.name));
    if (p.kind == Record::kBad) out.push_back(at + "bad: " + std::string(p.error));
  }
  return out;
}

using Strings = std::vector<std::string>;

// A quoted field may hold line ends in every layout; a quote opens one only where a field
// starts, as each separator has it.
TEST(Records, AQuotedFieldSpansLines) {
  const struct {
    Strings lines;
    std::optional<Separator> forced;
    Strings records;
  } cases[] = {
      // clang-format off
      {{"\"a", "b\" 30 60 5 5.3", "c 10 50 6.2 6.5"}, {}, {"1: a\nb", "3: c"}},
      {{"HD1 30 60 5 5.3", "\"x", "", "y\" 10 50 6.2 6.5", "HD2 30"}, {},
       {"1: HD1", "2: x\n\ny", "5: bad: 1 field after the name \"HD2\", where 4 numbers are needed: alpha1 alpha2 m1 m2"}},
      {{"HD1 30 60 \"5", "\" 5.3", "HD2 1 2 3 4"}, {},
       {"1: bad: field 4 (\"5\\x0a\") is not a number", "3: HD2"}},
      {{"Smith\"s 30 60 5 5.3", "x 1 2 3 4"}, {}, {"1: Smith\"s", "2: x"}},
      {{"\"b", "c\"\t1\t2\t3\t4", "a \"b\t1\t2\t3\t4"}, {}, {"1: b\nc", "3: a \"b"}},
      {{"a \"b\t1\t2\t3\t4"}, Separator::kTab, {"1: a \"b"}},
      {{"x,1,2,3,4", " \"a,", "b\" ,1,2,3,4", "y \"z,1,2,3,4"}, {}, {"1: x", "2: a,\nb", "4: y \"z"}},
      {{"x;1;2;3;4", "\"a;", "\";1;2;3;4,5", "\"\"\"", "\"\"\";1;2;3;4"}, {},
       {"1: x", "2: a;\n", "4: \"\n\""}},
      // The separator of a first record that spans lines is found on all of it.
      {{"\"a", "b\",30,60,5,5.3", "c 1 2 3 4"}, {},
       {"1: a\nb", "3: bad: 0 fields after the name \"c 1 2 3 4\", where 4 numbers are needed: "
        "alpha1 alpha2 m1 m2 (the file's separator is a comma, taken from its line 1)"}},
      {{"\"star", "name\",alpha1,alpha2,m1,m2", "x,1,2,3,4"}, {}, {"3: "}},
      // A quote left open to the end is the one bad record.
      {{"HD1 30 60 5 5.3", "HD2 \"30 60 5 5.3", "HD3 1 2 3 4"}, {},
       {"1: HD1", "2: bad: field 2: a quote is not closed"}},
      {{"\"a,1,2", "3,4"}, Separator::kComma, {"1: bad: field 1: a quote is not closed"}},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "first line: " << c.lines[0]);
    EXPECT_EQ(records_of(c.lines, c.forced), c.records);
  }
}

// For a record too long to keep: whether a line that starts inside a quoted field leaves one
// open at its end.
TEST(Records, TellsWhetherALineLeavesAQuoteOpen) {
  const struct {
    Separator separator;
    const char* line;
    bool open;
  } cases[] = {
      {Separator::kBlank, "", true},
      {Separator::kBlank, "no quote", true},
      {Separator::kBlank, "closed\" 1 2 3 4", false},
      {Separator::kBlank, "a doubled \"\" quote", true},
      {Separator::kBlank, "closed\" then \"open", true},
      {Separator::kBlank, "closed\" then\"text", false},
      {Separator::kBlank, "closed\"x", false},
      {Separator::kComma, "closed\",\"open", true},
      {Separator::kComma, "closed\", \"open", true},
      {Separator::kComma, "closed\",x \"y", false},
      {Separator::kTab, "closed\"\tx \"y", false},
      {Separator::kTab, "closed\"\t \"y", true},
      {Separator::kSemicolon, "closed\";\"y\";\"", true},
  };
  RecordParser parser;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    parser.start_file(c.separator);
    EXPECT_EQ(parser.continues_quote(c.line), c.open);
  }
}

// A mode that reads line by line, never joining, reads as before: the open quote is the bad
// line, and the file's separator is the one its first line showed.
TEST(Records, ALineLeftOpenIsABadLineWhenNotJoined) {
  RecordParser parser;
  parser.start_file();
  const Record open = parser.parse("\"a,1,2,3,4", 1);
  EXPECT_EQ(open.kind, Record::kBad);
  EXPECT_TRUE(parser.quote_open());
  EXPECT_EQ(open.error, "field 1: a quote is not closed");
  const Record next = parser.parse("b 1 2 3 4", 2);
  EXPECT_EQ(next.kind, Record::kObservation);
  const Record bad = parser.parse("c,1,2,3,4", 3);
  EXPECT_FALSE(parser.quote_open());
  EXPECT_EQ(bad.error,
            "0 fields after the name \"c,1,2,3,4\", where 4 numbers are needed: alpha1 alpha2 m1 "
            "m2 (the file's separator is white space, taken from its line 1)");
}

}  // namespace
