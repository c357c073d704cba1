// The layouts of a file: its separator, found on its first line or set, names with blanks,
// trailing empty fields, and a header that names the columns.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "record_parser.h"

namespace {

// One line of a test file with the outcome expected of it; `bad` and a null `name_or_error` pick
// which of three outcomes that is. The pointers own nothing. Messages built with
// `std::string(...).c_str()` inside a `read_file` call stay valid because such temporaries live
// until the whole call ends; a list stored in a variable first would leave them dangling.
struct Line {
  const char* text;
  // The name, or the message of a bad line; nullptr for a line that is no observation.
  const char* name_or_error;
  // Compared only when the line is an observation; for a message or a skipped line they stay 0 and
  // are not looked at.
  double alpha1 = 0, alpha2 = 0, m1 = 0, m2 = 0;
  bool bad = false;
};

// Takes the numbers in the order of the record's fields, whatever the order of the columns in
// `text`: "Vega;thin cloud;5,3;5;60;30" goes with 30, 60, 5, 5.3 under its header.
Line row(const char* text, const char* name, double a1, double a2, double m1, double m2) {
  return {text, name, a1, a2, m1, m2, false};
}
Line bad(const char* text, const char* error) { return {text, error, 0, 0, 0, 0, true}; }
Line nothing(const char* text) { return {text, nullptr}; }

// One file's lines in turn, each giving its row, its message or nothing.
void read_file(const std::vector<Line>& lines, std::optional<Separator> forced = {}) {
  // One parser reads the whole list, so what it learns from an early line, the separator or a
  // header, is still in force for the later ones.
  RecordParser parser;
  if (forced)
    parser.start_file(*forced);
  else
    parser.start_file();
  long number = 0;
  for (const Line& l : lines) {
    ++number;
    SCOPED_TRACE(testing::Message() << "line " << number << ": " << l.text);
    const Record p = parser.parse(l.text, number);
    if (l.bad) {
      // A failed ASSERT returns from `read_file` only: the rest of this list goes unread, but the
      // test goes on to its next list.
      ASSERT_EQ(p.kind, Record::kBad);
      EXPECT_EQ(p.error, l.name_or_error);
    } else if (!l.name_or_error) {
      // Either kind will do here, so a header that was merely skipped would pass this check; it is
      // the rows after it, with their columns in another order, that show it was understood.
      EXPECT_TRUE(p.kind == Record::kHeader || p.kind == Record::kNothing) << p.error;
    } else {
      ASSERT_EQ(p.kind, Record::kObservation) << p.error;
      EXPECT_EQ(p.name, l.name_or_error);
      // Exact equality is meant: the text "30,58" must give the very double that the literal 30.58
      // gives.
      EXPECT_EQ(p.alpha1, l.alpha1);
      EXPECT_EQ(p.alpha2, l.alpha2);
      EXPECT_EQ(p.m1, l.m1);
      EXPECT_EQ(p.m2, l.m2);
    }
  }
}

// The tail shared by the messages about a wrong count of numbers; the tests put the count, and
// mostly the name, before it.
const char kNeeded[] = ", where 4 numbers are needed: alpha1 alpha2 m1 m2";

// Each line is judged alone, without a parser. Separators inside quotes do not count, so "a;b",30
// is a comma line, and a comma in a number does not outweigh semicolons or blanks: HD1 30 60 5 5,3
// is still split at blanks.
TEST(Separator, IsFoundOnTheFirstLine) {
  const struct {
    const char* line;
    Separator separator;
  } cases[] = {
      {"30 60 5 5.3", Separator::kBlank},
      {"Alpha Lyr\t30\t60\t5\t5.3", Separator::kTab},
      {" HD1 , 30 ,\t60, 5 ,5.3 ", Separator::kTab},  // a tab first, whatever else
      {"HD1 30 60 5 5.3\t ", Separator::kBlank},      // not between fields
      {"HD1;30,58;41,44;4,778;4,803", Separator::kSemicolon},
      {"\"a;b\",30,60,5,5.3", Separator::kComma},
      {"x;\"a;b\";30", Separator::kSemicolon},
      {"x,\"a;b\",30", Separator::kComma},
      {"\"a;b\" 30 60 5 5,3", Separator::kBlank},
      {"HD1,30,60,5,5.3", Separator::kComma},
      {"HD1 30 60 5 5,3", Separator::kBlank},
      {"\"Smith, J, jr\" 30 60 5 5.3", Separator::kBlank},
      {"star;notes;m2;m1;alpha2;alpha1", Separator::kSemicolon},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(find_separator(c.line), c.separator);
  }
  // `s` is reused, and each name expects a value other than the one before it. "blank" comes last,
  // after "comma", so that the initial kBlank cannot pass for a result.
  Separator s = Separator::kBlank;
  EXPECT_TRUE(separator_named("tab", s));
  EXPECT_EQ(s, Separator::kTab);
  EXPECT_TRUE(separator_named("semicolon", s));
  EXPECT_EQ(s, Separator::kSemicolon);
  EXPECT_TRUE(separator_named("comma", s));
  EXPECT_EQ(s, Separator::kComma);
  EXPECT_TRUE(separator_named("blank", s));
  EXPECT_EQ(s, Separator::kBlank);
  // Names are matched by case, and an empty one is refused.
  EXPECT_FALSE(separator_named("Tab", s));
  EXPECT_FALSE(separator_named("", s));
}

// An empty cell in the middle holds its place: in HD1, 30, "", 5, 5.3 the empty one is field 3,
// the name being field 1. Empty cells past the last number are dropped. A line with no tab is one
// single field, all of it taken as the name, hence "0 fields after the name".
TEST(Separator, TabsSplitAtTabsOnlyAndEmptyCellsCount) {
  read_file({
      nothing("# exported"),
      row("Alpha Lyr\t30\t60\t5\t5.3", "Alpha Lyr", 30, 60, 5, 5.3),
      row("\t30\t60\t5\t5.3", "", 30, 60, 5, 5.3),
      row(" NGC 6705 star 12 \t 10 \t50\t6.2\t6.5\t\t\t", "NGC 6705 star 12", 10, 50, 6.2, 6.5),
      row("\"tab\tin it\"\t10\t50\t6.2\t6.5", "tab\tin it", 10, 50, 6.2, 6.5),
      bad("HD1\t30\t\t5\t5.3", "field 3 (\"\") is not a number"),
      bad("HD2\t30\t60\t5", (std::string("3 fields after the name \"HD2\"") + kNeeded).c_str()),
      bad("HD3 30 60 5 5.3", (std::string("0 fields after the name \"HD3 30 60 5 5.3\"") + kNeeded +
                              " (the file's separator is a tab, taken from its line 2)")
                                 .c_str()),
      bad("HD4\t30\t60\t5\t5,3",
          "field 5 (\"5,3\") is not a number (decimals take a point, not a comma)"),
  });
}

// The comma and the point are both decimal marks here, but a number may hold just one of them. In
// the third row -0,5e1 is -5, ",5" is 0.5 and "5." is 5.
TEST(Separator, SemicolonsTakeADecimalCommaOrAPoint) {
  read_file({
      row("HD1;30,58;41,44;4,778;4,803", "HD1", 30.58, 41.44, 4.778, 4.803),
      row("\"Smith; J\" ; 10 ; 50 ;6,2;6.5", "Smith; J", 10, 50, 6.2, 6.5),
      row(";-0,5e1;+60;,5;5.", "", -5, 60, 0.5, 5),
      row("HD2;30;60;5;5,3;;", "HD2", 30, 60, 5, 5.3),
      bad("HD3;30;60;5;5,3,1", "field 5 (\"5,3,1\") is not a number"),
      bad("HD4;30;60;5;5,3.1", "field 5 (\"5,3.1\") is not a number"),
      bad("HD5,30,60,5,5.3", (std::string("0 fields after the name \"HD5,30,60,5,5.3\"") + kNeeded +
                              " (the file's separator is a semicolon, taken from its line 1)")
                                 .c_str()),
  });
  // A decimal comma is a semicolon file's only.
  read_file({
      row("HD1,30,60,5,5.3", "HD1", 30, 60, 5, 5.3),
      bad("HD2,30,60,5,\"5,3\"",
          "field 5 (\"5,3\") is not a number (decimals take a point, not a comma)"),
      bad("HD3;30;60;5;5.3", (std::string("0 fields after the name \"HD3;30;60;5;5.3\"") + kNeeded +
                              " (the file's separator is a comma, taken from its line 1)")
                                 .c_str()),
  });
}

// The name is the words before the numbers, joined by single blanks, so "51 Peg" may start with a
// number but "12 34" must be quoted. Messages count every word as a field: in Alpha Lyr 30 60 5
// 5,3 the last number is field 6, not 5.
TEST(Separator, NamesWithBlanksInAWhiteSpaceFile) {
  read_file({
      row("51 Peg 30 60 5 5.3", "51 Peg", 30, 60, 5, 5.3),
      row("Alpha  Lyr\t10 50 6.2 6.5", "Alpha Lyr", 10, 50, 6.2, 6.5),
      row("  NGC 6705 star B 10 50 6.2 6.5 ", "NGC 6705 star B", 10, 50, 6.2, 6.5),
      row("\"1\" 30 60 5 5.3", "1", 30, 60, 5, 5.3),
      row("\"12 34\" 30 60 5 5.3", "12 34", 30, 60, 5, 5.3),
      row("  \tHD1\t30 \t 60\v5\f5.3 \r ", "HD1", 30, 60, 5, 5.3),
      bad("Alpha Lyr 30 60 5",
          (std::string("3 fields after the name \"Alpha Lyr\"") + kNeeded).c_str()),
      bad("Alpha Lyr 30 60",
          (std::string("2 fields after the name \"Alpha Lyr\"") + kNeeded).c_str()),
      bad("12 34 30 60 5 5.3",
          (std::string("6 fields") + kNeeded +
           ", after an optional name that is not a number (a name that is a number alone is "
           "quoted: \"12 34\")")
              .c_str()),
      bad("Alpha Lyr 30 60 5 5,3",
          "field 6 (\"5,3\") is not a number (decimals take a point, not a comma)"),
      bad("HD5 inf 60 5 5.3", "field 2 (\"inf\") is not a number"),
      bad("HD5 NA 60 5 5.3", "field 2 (\"NA\") is not a number"),
      bad("HD5 nan 60 5 5.3", "field 2 (\"nan\") is not a number"),
      bad("HD6 30 60 5 5.3 cloudy", "field 6 (\"cloudy\") is not a number"),
      bad("51 Peg 30 60 5 1e999", "field 6 (\"1e999\") is too large for a double"),
      bad("HD7;30;60;5;5.3", (std::string("0 fields after the name \"HD7;30;60;5;5.3\"") + kNeeded +
                              " (the file's separator is white space, taken from its line 1)")
                                 .c_str()),
  });
}

// A separator that is set wins over what the line would suggest, and the message then names the
// option instead of a line number.
TEST(Separator, SetOutrightForEveryLine) {
  read_file({row("a;b,c 30 60 5 5.3", "a;b,c", 30, 60, 5, 5.3),
             bad("HD2 30 60 5 5.3;",
                 "field 5 (\"5.3;\") is not a number (the file's separator is white space, set "
                 "by --separator)")},
            Separator::kBlank);
  // The same text counts as a tab line when the separator is found, as the first test has it; set
  // to a comma, the tab is only white space trimmed from around 60.
  read_file({row(" HD1 , 30 ,\t60, 5 ,5.3 ", "HD1", 30, 60, 5, 5.3)}, Separator::kComma);
  read_file({row("HD1;30,5;60;5;5.3", "HD1", 30.5, 60, 5, 5.3)}, Separator::kSemicolon);
}

// Header names match in any case, and columns of other names, such as notes, are passed over. A
// row must have as many fields as the header, except that empty ones at its end may be extra:
// Deneb has 8 for 6 columns. Field numbers in messages are the places in the file's line.
TEST(Header, NamesTheColumnsInAnyOrder) {
  read_file({
      nothing("# from the spreadsheet"),
      nothing("star;notes;m2;m1;alpha2;alpha1"),
      row("Vega;thin cloud;5,3;5;60;30", "Vega", 30, 60, 5, 5.3),
      row("Deneb;;6,5;6,2;50;10;;", "Deneb", 10, 50, 6.2, 6.5),
      row(";;5,3;5;60;30", "", 30, 60, 5, 5.3),
      bad("Altair;x;5;5;60", "5 fields, where the header on line 2 names 6 columns"),
      bad("Altair;x;5;5;60;30;7", "7 fields, where the header on line 2 names 6 columns"),
      bad("Altair;x;5;x;60;30", "field 4 (\"x\") is not a number"),
  });
  // With a column for names, a bare 1 is a name and needs no quotes.
  read_file({
      nothing("ALPHA1,Alpha2,M1,m2,Name"),
      row("30,60,5,5.3,HD1", "HD1", 30, 60, 5, 5.3),
      row("30,60,5,5.3,1", "1", 30, 60, 5, 5.3),
  });
  // Without a name column, and with the first of a name twice.
  read_file({nothing("m1 m2 alpha1 alpha2 m1"), row("5 5.3 30 60 7", "", 30, 60, 5, 5.3)});
  // The table mode's own output, read again.
  read_file({
      nothing("name\talpha1\talpha2\tm1\tm2\tsec1\tsec2\tB.C.\tm0\tm_bol"),
      row("Alpha Cen\t10.000000\t50.000000\t6.200000\t6.500000\t1.015427\t1.555722\t"
          "-0.555251\t6.191434\t5.636183",
          "Alpha Cen", 10, 50, 6.2, 6.5),
      row("\t30.000000\t60.000000\t5.000000\t5.300000\t1.154700\t1.999997\t-0.354905\t4.945096\t"
          "4.590191",
          "", 30, 60, 5, 5.3),
  });
  // In a white-space file whose names come first, a name may hold blanks.
  read_file({
      nothing("star alpha1 alpha2 m1 m2"),
      row("51 Peg 30 60 5 5.3", "51 Peg", 30, 60, 5, 5.3),
      row("HD1 30 60 5 5.3", "HD1", 30, 60, 5, 5.3),
      bad("HD2 30 60 5", "4 fields, where the header on line 1 names 5 columns"),
  });
  // With the names last, the extra words go to the name. One that ends in a number is refused, as
  // it could as well be a number too many.
  read_file({
      nothing("alpha1 alpha2 m1 m2 star"),
      row("30 60 5 5.3 51 Peg", "51 Peg", 30, 60, 5, 5.3),
      bad("30 60 5 5.3 HD 1234",
          "6 fields, where the header on line 1 names 5 columns (a name that ends in a number is "
          "quoted: \"HD 1234\")"),
  });
}

// Only a first line naming all four columns sets their order; the rows after a partial one are
// read as alpha1 alpha2 m1 m2.
TEST(Header, OnlyOnTheFirstLineAndOnlyWithAllFour) {
  // Later, a line of names is a bad line.
  read_file({row("HD1 30 60 5 5.3", "HD1", 30, 60, 5, 5.3),
             bad("name alpha1 alpha2 m1 m2", "field 2 (\"alpha1\") is not a number")});
  // Three of the four: the positional rule holds, and such a first line is skipped.
  for (const char* three : {"m2 m1 alpha1 z2", "alpha1 alpha2 m2 z", "alpha2 alpha1 m1 z"})
    read_file({nothing(three), row("30 60 5 5.3", "", 30, 60, 5, 5.3)});
}

// Calls `start_file` twice on one parser: the second call must forget both the semicolon and the
// header's order. Otherwise the last line would be a single field, or its 30 would land in m1
// instead of alpha1.
TEST(Separator, EachFileOnItsOwn) {
  RecordParser parser;
  parser.start_file();
  EXPECT_EQ(parser.parse("star;m1;m2;alpha1;alpha2", 1).kind, Record::kHeader);
  EXPECT_EQ(parser.parse("A;5;5,3;30;60", 2).m2, 5.3);
  parser.start_file();
  const Record p = parser.parse("A 30 60 5 5.3", 1);
  ASSERT_EQ(p.kind, Record::kObservation) << p.error;
  EXPECT_EQ(p.alpha1, 30);
  EXPECT_EQ(p.m2, 5.3);
}

}  // namespace
