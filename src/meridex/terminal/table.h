#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace terminal {

// A table printed in batches with its columns lined up by display width.
class Table {
 public:
  virtual ~Table() = default;
  // Adds one logical row; a cell holding line feeds spreads over several rows.
  virtual void Add(std::vector<std::string> cells) = 0;
  // Prints the title line (only the first time), then the rows added since
  // the last Print.
  virtual void Print() = 0;
};

// The Table of the terminal UI. Column widths only grow, from batch to batch;
// colour sequences do not count towards them. Every cell ends in three
// blanks; all columns but the last are padded to their width. Cells beyond
// the number of headers are printed unpadded.
class PrintableTable : public Table {
 public:
  PrintableTable(std::ostream& writer, std::vector<std::string> headers);

  void Add(std::vector<std::string> cells) override;
  void Print() override;

 private:
  void printRow(const std::vector<std::string>& cells, bool is_header);

  std::ostream& writer;
  std::vector<std::string> headers;
  bool headerPrinted = false;
  std::vector<int> maxSizes;
  std::vector<std::vector<std::string>> rows;
};

}  // namespace terminal
