/*
 * Compares the exact text a table writes to a string stream, blanks included. The fixture turns
 * colour off so that the expected strings are plain; one test turns it on to see that escape
 * sequences do not shift the columns. Two tests call Print twice to pin down what a table keeps
 * between batches.
 */
#include "meridex/terminal/table.h"

#include <gtest/gtest.h>

#include <sstream>

#include "meridex/terminal/color.h"
#include "meridex/terminal/color_scope_for_test.h"

namespace terminal {
namespace {

class TableTest : public ::testing::Test {
 protected:
  ColorScope colors_{false};
  std::ostringstream out_;
};

TEST_F(TableTest, ColumnsPaddedToTheWidestCellAndEveryCellEndsInThreeBlanks) {
  PrintableTable table(out_, {"Key", "Value"});
  table.Add({"a", "bb"});
  table.Print();
  EXPECT_EQ(out_.str(),
            "Key   Value   \n"
            "a     bb   \n");
}

TEST_F(TableTest, LastColumnIsNeverPadded) {
  PrintableTable table(out_, {"ID", "Name", "State"});
  table.Add({"1", "first", "x"});
  table.Add({"22", "b", "longer state"});
  table.Print();
  EXPECT_EQ(out_.str(),
            "ID   Name    State   \n"
            "1    first   x   \n"
            "22   b       longer state   \n");
}

TEST_F(TableTest, OneHeaderGetsNoPadding) {
  PrintableTable table(out_, {"Transport Key"});
  table.Add({"k"});
  table.Print();
  EXPECT_EQ(out_.str(), "Transport Key   \nk   \n");
}

// Column A is two wide because of "bb", so an empty first cell takes 2 + 3 = 5 blanks. The second
// logical row is three lines high, since the empty line between y and z counts.
TEST_F(TableTest, MultiLineCellsSpreadOverRows) {
  PrintableTable table(out_, {"A", "B"});
  table.Add({"a\nbb", "x"});
  table.Add({"", "y\n\nz"});
  table.Add({});  // no cells: nothing added
  table.Print();
  EXPECT_EQ(out_.str(),
            "A    B   \n"
            "a    x   \n"
            "bb      \n"
            "     y   \n"
            "        \n"
            "     z   \n");
}

// The three wide characters take two cells apiece, so the column is 6 wide. The e with its
// combining accent takes one cell and gets 5 + 3 = 8 blanks.
TEST_F(TableTest, WideCharactersCountTwoCells) {
  PrintableTable table(out_, {"Name", "ID"});
  table.Add({"日本語", "1"});
  table.Add({"e\u0301", "2"});
  table.Print();
  EXPECT_EQ(out_.str(),
            "Name     ID   \n"
            "日本語   1   \n"
            "e\u0301        2   \n");
}

TEST_F(TableTest, ColouredAndPlainCellsGetTheSamePadding) {
  ColorScope on(true);
  PrintableTable table(out_, {"Name", "State"});
  table.Add({"abc", SuccessColor("on")});
  table.Add({"a", "on"});
  table.Print();
  EXPECT_EQ(out_.str(),
            "\x1b[1;39mName\x1b[0m   \x1b[1;39mState\x1b[0m   \n"
            "\x1b[1;36mabc\x1b[0m    \x1b[1;32mon\x1b[0m   \n"
            "\x1b[1;36ma\x1b[0m      on   \n");
}

// The second batch holds only "k" in this column, yet it is padded to the 8 cells of "long key": 7
// + 3 = 10 blanks.
TEST_F(TableTest, TitlesPrintOnceAndWidthsCarryAcrossPrints) {
  PrintableTable table(out_, {"K", "V"});
  table.Add({"long key", "1"});
  table.Print();
  table.Add({"k", "2"});
  table.Print();
  EXPECT_EQ(out_.str(),
            "K          V   \n"
            "long key   1   \n"
            "k          2   \n");
}

// The first Print knows only the titles, so K gets its own width of 1; a line already written
// stays as it is when the column grows.
TEST_F(TableTest, TitlesPrintedBeforeAnyRowKeepTheirOwnWidths) {
  PrintableTable table(out_, {"K", "V"});
  table.Print();
  table.Add({"long key", "1"});
  table.Print();
  EXPECT_EQ(out_.str(),
            "K   V   \n"
            "long key   1   \n");
}

TEST_F(TableTest, CellsBeyondTheHeadersArePrintedUnpadded) {
  PrintableTable table(out_, {"A", "B"});
  table.Add({"a", "b", "extra", "more"});
  table.Print();
  EXPECT_EQ(out_.str(),
            "A   B   \n"
            "a   b   extra   more   \n");
}

}  // namespace
}  // namespace terminal
