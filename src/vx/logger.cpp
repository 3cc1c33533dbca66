/*
 * Joins the values of a notice into one line and prints it through a replaceable writer function.
 */
#include "vx/logger.h"

#include <ostream>
#include <string>

#include "platform/stdio.h"

namespace vx {

logger::logger()
    : writer([](const std::vector<platform::FmtArg>& values) {
        std::string line;
        for (size_t i = 0; i < values.size(); ++i) {
          // Blanks go only between values, so there is none at the end.
          if (i > 0) line += ' ';
          line += platform::FormatValue(values[i]);
        }
        platform::Stdout() << line << '\n';
      }) {}

void logger::Info(const std::vector<platform::FmtArg>& values) { writer(values); }

}  // namespace vx
