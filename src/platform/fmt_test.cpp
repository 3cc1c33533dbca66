#include "platform/fmt.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(SprintfTest, Verbs) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {Sprintf("%s|%v|%d", "a", 5, -3), "a|5|-3"},
      {Sprintf("%q", "a\"b\n"), R"("a\"b\n")"},
      {Sprintf("%T %T %T %T %T", "s", 1, 1L, true, 1.5), "string int int64 bool float64"},
      {Sprintf("%T", nullptr), "<nil>"},
      {Sprintf("%T|%T", std::vector<std::string>{}, std::map<std::string, std::string>{}),
       "[]string|map[string]string"},
      {Sprintf("%x %X %x", 255, 255, "hi"), "ff FF 6869"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%v %v", true, false), "true false"},
      {Sprintf("%v", nullptr), "<nil>"},
      {Sprintf("%v|%v|%v|%v", 1e6, 1234567.0, 123456.0, 1e-5), "1e+06|1.234567e+06|123456|1e-05"},
      {Sprintf("%v", std::vector<std::string>{"a", "b"}), "[a b]"},
      {Sprintf("%q", std::vector<std::string>{"a", "b"}), R"(["a" "b"])"},
      {Sprintf("%#q", std::vector<std::string>{"foo"}), "[`foo`]"},
      {Sprintf("%v", std::map<std::string, std::string>{{"b", "1"}, {"a", "2"}}), "map[a:2 b:1]"},
      {Sprintf("%v %T", FmtArg::Named{"vx.Key", "{k}"}, FmtArg::Named{"vx.Key", "{k}"}),
       "{k} vx.Key"},
      {Sprintf("%T", FmtArg(5).WithType("int64")), "int64"},
      {Sprintf("%q", 'x'), "'x'"},
      {Sprintf("%c", 0x4E2D), "\xe4\xb8\xad"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(SprintfTest, WidthAndFlags) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {Sprintf("%-11s|", "list"), "list       |"},
      {Sprintf("%5s|", "ab"), "   ab|"},
      {Sprintf("%-5s|", "\xc3\xa9"), "\xc3\xa9    |"},  // width counts characters
      {Sprintf("%.2s", "abc"), "ab"},
      {Sprintf("%05d", -42), "-0042"},
      {Sprintf("%+d", 5), "+5"},
      {Sprintf("%-4d|", 7), "7   |"},
      {Sprintf("%#x", 255), "0xff"},
      {Sprintf("%.2f", 3.14159), "3.14"},
      {Sprintf("%f", 1.5), "1.500000"},
      {Sprintf("%6.1f|", -2.25), "  -2.2|"},
      {Sprintf("%+v", 5), "5"},
      {Sprintf("%5v|", true), " true|"},
      {Sprintf("%08.3f", -3.5), "-003.500"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(SprintfTest, Misuse) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {Sprintf("%d", "x"), "%!d(string=x)"},
      {Sprintf("%s", 5), "%!s(int=5)"},
      {Sprintf("%d", 1.5), "%!d(float64=1.5)"},
      {Sprintf("%d", true), "%!d(bool=true)"},
      {Sprintf("%d", nullptr), "%!d(<nil>)"},
      {Sprintf("%v"), "%!v(MISSING)"},
      {Sprintf("%s %s", "a"), "a %!s(MISSING)"},
      {Sprintf("a", "x", 5), "a%!(EXTRA string=x, int=5)"},
      {Sprintf("", nullptr), "%!(EXTRA <nil>)"},
      {Sprintf("%d", std::vector<std::string>{"a"}), "[%!d(string=a)]"},
      {Sprintf("100%"), "100%!(NOVERB)"},
      {Sprintf("%z", "x"), "%!z(string=x)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(SprintfTest, Errors) {
  error none;
  error some = error::New("boom");
  EXPECT_EQ(Sprintf("%v", none), "<nil>");
  EXPECT_EQ(Sprintf("%v|%s|%q", some, some, some), R"(boom|boom|"boom")");
  EXPECT_EQ(Errorf("read %q: %v", "f", some).Error(), R"(read "f": boom)");
  EXPECT_EQ(Errorf("wrapped: %w", some).Error(), "wrapped: boom");
}

TEST(SprintfTest, FormatValueAndSprintln) {
  EXPECT_EQ(FormatValue(2.5), "2.5");
  EXPECT_EQ(FormatValue("x"), "x");
  EXPECT_EQ(FormatValue(error()), "<nil>");
  EXPECT_EQ(Sprintln("a", 1, true, nullptr), "a 1 true <nil>\n");
  EXPECT_EQ(Sprintln(), "\n");
}

}  // namespace
}  // namespace platform
