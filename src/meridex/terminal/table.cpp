/*
 * Buffers rows and writes them to a stream as columns aligned by display width. Add turns each
 * logical row into physical rows holding no line feeds, and Print measures the buffered rows and
 * the headers before writing anything, because printRow pads from maxSizes. The widths outlive
 * each batch, so later batches stay at least as wide as earlier ones.
 */
#include "meridex/terminal/table.h"

#include <algorithm>
#include <ostream>

#include "meridex/terminal/color.h"
#include "meridex/terminal/display_width.h"

namespace terminal {
namespace {

// Returns at least one line: an empty cell gives one empty string, and "a\n" gives "a" and "".
std::vector<std::string> splitLines(const std::string& cell) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = cell.find('\n', start);
    lines.push_back(cell.substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// The cells on screen: colour sequences take no room.
int shownWidth(const std::string& cell) {
  if (cell.find('\x1b') == std::string::npos) return DisplayWidth(cell);
  return DisplayWidth(Decolorize(cell));
}

}  // namespace

// maxSizes reads this->headers because the parameter has been moved from by then; this relies on
// headers being declared before maxSizes.
PrintableTable::PrintableTable(std::ostream& writer, std::vector<std::string> headers)
    : writer(writer), headers(std::move(headers)), maxSizes(this->headers.size(), 0) {}

void PrintableTable::Add(std::vector<std::string> cells) {
  if (!cells.empty() && std::none_of(cells.begin(), cells.end(), [](const std::string& cell) {
        return cell.find('\n') != std::string::npos;
      })) {
    rows.push_back(std::move(cells));
    return;
  }
  // Shorter cells are filled with blanks: {"a\nb", "c"} becomes {"a", "c"} and {"b", ""}. An empty
  // cell list has height 0 and adds no row.
  std::vector<std::vector<std::string>> lines;
  size_t height = 0;
  for (const std::string& cell : cells) {
    lines.push_back(splitLines(cell));
    height = std::max(height, lines.back().size());
  }
  for (size_t i = 0; i < height; ++i) {
    std::vector<std::string> row;
    for (const auto& cell_lines : lines) row.push_back(i < cell_lines.size() ? cell_lines[i] : "");
    rows.push_back(std::move(row));
  }
}

void PrintableTable::Print() {
  auto measure = [this](const std::vector<std::string>& row) {
    for (size_t j = 0; j < row.size() && j < maxSizes.size(); ++j) {
      maxSizes[j] = std::max(maxSizes[j], shownWidth(row[j]));
    }
  };
  for (const auto& row : rows) measure(row);
  measure(headers);

  if (!headerPrinted) {
    printRow(headers, true);
    headerPrinted = true;
  }
  for (const auto& row : rows) printRow(row, false);
  rows.clear();
}

void PrintableTable::printRow(const std::vector<std::string>& cells, bool is_header) {
  std::string line;
  for (size_t j = 0; j < cells.size(); ++j) {
    const std::string& cell = cells[j];
    if (is_header) {
      line += HeaderColor(cell);
    } else if (j == 0) {
      line += TableContentHeaderColor(cell);
    } else {
      line += cell;
    }
    // This bound also keeps maxSizes[j] in range for cells beyond the headers.
    if (j + 1 < headers.size()) {
      int padding = maxSizes[j] - shownWidth(cell);
      line.append(std::max(padding, 0), ' ');
    }
    line += "   ";
  }
  line += "\n";
  writer << line;
}

}  // namespace terminal
