/*
 * Runs prompts over in-memory streams and compares the exact output, the stored value and the
 * returned error. A string stream is not a terminal, so expected output contains the trimmed
 * answer echoed after the prompt mark, except for passwords. The helpers refill the input and
 * empty the output before a run, so output has to be checked before the next one starts. Most
 * tests make a Prompt directly, while the later ones go through terminalUI on the same streams.
 */
#include "meridex/terminal/prompt.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <limits>
#include <sstream>

#include "i18n/i18n.h"
#include "meridex/terminal/color_scope_for_test.h"
#include "meridex/terminal/ui.h"

namespace terminal {
namespace {

// Compares identity, not text: another error object with the same message does not match. A
// missing error matches nothing.
bool isError(const platform::error& err, const platform::error& kind) {
  return err && err.As<platform::ErrorValue>() == kind.As<platform::ErrorValue>();
}

// Owns the streams that prompts from make point to, so such a prompt must not outlive the fixture,
// and a later make also changes what an earlier prompt reads.
class PromptTest : public ::testing::Test {
 protected:
  // Init runs on both sides of a test because some tests assign another translator to the global
  // i18n::T.
  void SetUp() override { i18n::Init(); }
  void TearDown() override { i18n::Init(); }

  // A prompt over `input` whose output lands in out_.
  Prompt make(std::string input, std::string message, PromptOptions options = {},
              std::vector<std::string> choices = {}) {
    // str replaces the text but leaves the state flags, so clear is needed after a run that
    // reached the end of input.
    in_.str(std::move(input));
    in_.clear();
    out_.str("");
    return Prompt(std::move(message), std::move(choices), std::move(options), in_, out_);
  }

  // Resolves a one-shot prompt into a variable starting at `start`.
  template <class T>
  platform::Result<T> resolveAs(T start, std::string input) {
    // The variable is returned along with the error, so a caller can see that a refused answer
    // left it at start. NoLoop makes a bad answer return its own error; otherwise the prompt would
    // ask again and fail at the end of input.
    T value = start;
    auto err = make(std::move(input), "Value", {.NoLoop = true}).Resolve(&value);
    return {value, err};
  }

  // Expected texts carry no colour codes unless a test opens its own ColorScope on top of this
  // one.
  ColorScope colors_{false};
  std::istringstream in_;
  std::ostringstream out_;
};

TEST_F(PromptTest, DestinationErrorsComeBeforeAnythingIsWritten) {
  std::any unknown_slot = std::vector<int>{1};
  std::any empty_slot;
  std::vector<int> unknown;
  // Plain char is a type of its own, distinct from signed char and unsigned char, so it is not
  // among the ValueRef kinds.
  char letter = 'x';
  // A nullptr literal has type std::nullptr_t, which is not a pointer type, so it is reported as a
  // non-pointer; the typed null pointers below it get "nil" instead.
  const std::vector<std::pair<Destination, std::string>> cases = {
      {5, "Msg (invalid destination: non-pointer int)"},
      {std::string("x"), "Msg (invalid destination: non-pointer string)"},
      {nullptr, "Msg (invalid destination: non-pointer <nil>)"},
      {static_cast<int*>(nullptr), "Msg (invalid destination: nil)"},
      {static_cast<std::any*>(nullptr), "Msg (invalid destination: nil)"},
      {&unknown_slot,
       "Msg (invalid destination: pointer to an interface of an unknown type "
       "std::vector<int, std::allocator<int> >)"},
      {&empty_slot, "Msg (invalid destination: pointer to an interface of an unknown type <nil>)"},
      {&unknown, "Msg (invalid destination: unknown type *std::vector<int, std::allocator<int> >)"},
      {&letter, "Msg (invalid destination: unknown type *char)"},
  };
  for (const auto& [destination, want] : cases) {
    auto err = make("1\n", "Msg").Resolve(destination);
    EXPECT_EQ(err.Error(), want);
    EXPECT_EQ(out_.str(), "") << want;
    // A read position of 0 shows that the waiting answer "1" was not consumed.
    EXPECT_EQ(in_.tellg(), 0) << want;
  }
}

TEST_F(PromptTest, MessageShowsTheCurrentValueAsDefault) {
  bool yes = true, no = false;
  int five = 5;
  unsigned char byte = 200;
  double rate = 2.5;
  float tenth = 0.1f;
  std::string empty;
  // The suffix makes the slot hold a long, which is looked up by its exact type.
  std::any slot = 7L;
  struct Case {
    Destination destination;
    PromptOptions options;
    std::string want;
  };
  // Flags show their default by the capital letter and other kinds in parentheses. Required
  // removes the default, but a flag still lists its two answers; HideDefault removes both forms.
  const std::vector<Case> cases = {
      {&five, {}, "Count (5)> "},
      {&byte, {}, "Count (200)> "},
      {&rate, {}, "Count (2.5)> "},
      {&tenth, {}, "Count (0.1)> "},
      {&empty, {}, "Count ()> "},
      {&slot, {}, "Count (7)> "},
      {&no, {}, "Count [y/N]> "},
      {&yes, {}, "Count [Y/n]> "},
      {&no, {.Required = true}, "Count [y/n]> "},
      {&five, {.Required = true}, "Count> "},
      {&five, {.HideDefault = true}, "Count> "},
      {&yes, {.HideDefault = true}, "Count> "},
  };
  for (const Case& c : cases) {
    // The Required rows refuse the empty answer. Without NoLoop they would write a complaint and a
    // second prompt, and the output would no longer match. The returned error is ignored, since
    // this test is about the text.
    PromptOptions options = c.options;
    options.NoLoop = true;
    make("\n", "Count", options).Resolve(c.destination);
    // The answer (empty) is echoed with its line break: input is not a terminal.
    EXPECT_EQ(out_.str(), c.want + "\n");
  }
}

TEST_F(PromptTest, PromptMarkIsInThePromptColour) {
  // Just the ">" is wrapped in codes; the message, the space after the mark and the echo stay
  // plain.
  ColorScope on(true);
  std::string name;
  make("x\n", "Name", {.HideDefault = true}).Resolve(&name);
  EXPECT_EQ(out_.str(), "Name\x1b[1;36m>\x1b[0m x\n");
}

TEST_F(PromptTest, ConvertsAnswersByTheDestinationsKind) {
  // Starting from false, a true result proves the store. The inputs cover case folding,
  // surrounding blanks, and the "\r" of a CRLF line, which is trimmed as white space.
  for (const char* yes : {"y\n", "Y\n", "yes\n", "  YES  \n", "yEs\r\n"}) {
    auto [value, err] = resolveAs(false, yes);
    EXPECT_TRUE(value) << yes;
    EXPECT_FALSE(err) << yes;
  }
  EXPECT_EQ(resolveAs(true, "no\n").first, false);
  EXPECT_EQ(resolveAs(true, "N\n").first, false);
  auto [flag, flag_err] = resolveAs(true, "maybe\n");
  EXPECT_TRUE(isError(flag_err, ErrInputNotBool));
  EXPECT_EQ(flag_err.Error(), "input must be 'y', 'n', 'yes' or 'no'");
  EXPECT_TRUE(flag);  // unchanged

  EXPECT_EQ(resolveAs(0, "-42\n").first, -42);
  EXPECT_EQ(resolveAs(0, "+7\n").first, 7);
  // 64-bit kinds (long on Linux, long long on Windows).
  EXPECT_EQ(resolveAs<std::int64_t>(0, "9223372036854775807\n").first,
            std::numeric_limits<std::int64_t>::max());
  // The lowest value of the type, and a check that a char kind is read as a number, not as a
  // character.
  EXPECT_EQ(resolveAs<signed char>(0, "-128\n").first, -128);
  // This value exceeds the signed 64-bit maximum, so it fits only because unsigned kinds are
  // parsed as unsigned long long.
  EXPECT_EQ(resolveAs<std::uint64_t>(0, "18446744073709551615\n").first,
            std::numeric_limits<std::uint64_t>::max());
  // Ways to fail: "+-5" still has a sign after the first is cut, "-" has no digits, and
  // 9223372036854775808 is one above the signed 64-bit maximum. The others contain a character
  // that is not a decimal digit.
  for (const char* bad :
       {"x\n", "1.5\n", "+-5\n", "0x10\n", "1_000\n", "9223372036854775808\n", "-\n"}) {
    auto [value, err] = resolveAs(3L, bad);
    EXPECT_TRUE(isError(err, ErrInputNotNumber)) << bad;
    EXPECT_EQ(value, 3) << bad;
  }
  // Values that do not fit a narrower variable are refused, not wrapped.
  EXPECT_TRUE(isError(resolveAs<signed char>(0, "128\n").second, ErrInputNotNumber));
  EXPECT_TRUE(isError(resolveAs<unsigned short>(0, "65536\n").second, ErrInputNotNumber));
  // Unsigned kinds refuse a sign of either sort, so "+1" below fails as "-1" does.
  EXPECT_TRUE(isError(resolveAs(0U, "-1\n").second, ErrInputNotNumber));
  EXPECT_TRUE(isError(resolveAs(0U, "+1\n").second, ErrInputNotNumber));

  EXPECT_EQ(resolveAs(0.0, "-2.5e3\n").first, -2500.0);
  EXPECT_EQ(resolveAs(0.0, ".5\n").first, 0.5);
  EXPECT_TRUE(std::isinf(resolveAs(0.0, "Inf\n").first));
  // NaN is unequal to itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(resolveAs(0.0, "NaN\n").first));
  EXPECT_EQ(resolveAs(0.0f, "1.25\n").first, 1.25f);
  auto [number, float_err] = resolveAs(1.0, "one\n");
  EXPECT_TRUE(isError(float_err, ErrInputNotFloatNumber));
  EXPECT_EQ(float_err.Error(), "input is not a floating point number");
  EXPECT_EQ(number, 1.0);

  // Strings take anything, trimmed of surrounding white space; UTF-8 stays intact.
  EXPECT_EQ(resolveAs(std::string(), " \t héllo wörld 日本 \r\n").first, "héllo wörld 日本");
  // These spaces take three and two bytes in UTF-8 and must be removed as whole characters, from
  // the front and from the back.
  EXPECT_EQ(resolveAs(std::string(), "\u3000x\u00a0\n").first, "x");
}

TEST_F(PromptTest, ASlotReceivesANewValueOfTheSameKind) {
  std::any slot = 5;
  ASSERT_FALSE(make("9\n", "N", {.NoLoop = true}).Resolve(&slot));
  // Checked with ASSERT because any_cast by value throws if the slot's type had changed.
  ASSERT_EQ(slot.type(), typeid(int));
  EXPECT_EQ(std::any_cast<int>(slot), 9);

  slot = true;
  ASSERT_FALSE(make("n\n", "N", {.NoLoop = true}).Resolve(&slot));
  EXPECT_EQ(std::any_cast<bool>(slot), false);

  slot = std::string("old");
  // The refusal happens before any conversion, so the slot's old string survives.
  auto err = make("\n", "N", {.Required = true, .NoLoop = true}).Resolve(&slot);
  EXPECT_TRUE(isError(err, ErrInputEmpty));
  EXPECT_EQ(std::any_cast<std::string>(slot), "old");

  slot = 1.5;
  err = make("x\n", "N", {.NoLoop = true}).Resolve(&slot);
  EXPECT_TRUE(isError(err, ErrInputNotFloatNumber));
}

TEST_F(PromptTest, EmptyAnswerKeepsTheValueUnlessRequired) {
  int count = 5;
  // No NoLoop is needed: an allowed empty answer ends the loop at once.
  EXPECT_FALSE(make("\n", "N").Resolve(&count));
  EXPECT_EQ(count, 5);
  // Blanks are trimmed first, so a line of spaces counts as empty.
  EXPECT_TRUE(isError(make("  \n", "N", {.Required = true, .NoLoop = true}).Resolve(&count),
                      ErrInputEmpty));
}

TEST_F(PromptTest, BadAnswersAreComplainedAboutAndAskedAgain) {
  ColorScope on(true);
  int count = 0;
  // The first line fails conversion and the second succeeds, so the prompt is written twice with
  // one complaint in between.
  ASSERT_FALSE(make("x\n7\n", "Count", {.HideDefault = true}).Resolve(&count));
  EXPECT_EQ(count, 7);
  const std::string prompt = "Count\x1b[1;36m>\x1b[0m ";
  EXPECT_EQ(out_.str(),
            prompt + "x\n\x1b[1;31mPlease enter a valid number.\x1b[0m\n" + prompt + "7\n");
}

TEST_F(PromptTest, EachErrorHasItsComplaint) {
  // The input holds a bad line and then a good one, so the loop ends with success after a single
  // complaint.
  struct Case {
    std::string input;
    std::string complaint;
  };
  bool flag = false;
  double number = 0;
  int count = 0;
  std::string text;
  const std::vector<std::pair<Destination, Case>> cases = {
      {&count, {"\n1\n", "Please enter value."}},
      {&count, {"a\n1\n", "Please enter a valid number."}},
      {&number, {"a\n1\n", "Please enter a valid floating number."}},
      {&flag, {"a\ny\n", "Please enter 'y', 'n', 'yes' or 'no'."}},
      {&text, {"bad\ngood\n", "answer 'bad' refused"}},
  };
  // Required alone would still give the flag row a " [y/n]" suffix; HideDefault keeps the prompt
  // "V> " for every row.
  PromptOptions options{.Required = true, .HideDefault = true};
  // Refuses a single word, so the other bad answers reach conversion. Its message is none of the
  // known errors and is therefore shown as it stands.
  options.ValidateFunc = [](const std::string& answer) {
    return answer == "bad" ? platform::error::New("answer 'bad' refused") : nullptr;
  };
  for (const auto& [destination, c] : cases) {
    ASSERT_FALSE(make(c.input, "V", options).Resolve(destination)) << c.complaint;
    const std::string first = c.input.substr(0, c.input.find('\n'));
    // Subtracting 2 accounts for both line feeds: "a\n1\n" has 4 characters and first has 1, so
    // one character is taken from position 2, which is "1".
    const std::string second = c.input.substr(first.size() + 1, c.input.size() - first.size() - 2);
    EXPECT_EQ(out_.str(), "V> " + first + "\n" + c.complaint + "\nV> " + second + "\n");
  }
  EXPECT_EQ(text, "good");
}

TEST_F(PromptTest, ValidationRunsBeforeConversionAndNotOnEmptyAnswers) {
  int calls = 0;
  PromptOptions options{.NoLoop = true};
  options.ValidateFunc = [&](const std::string& answer) {
    ++calls;
    // "123" would convert to an integer, so getting this message shows that validation came first.
    return answer.size() > 2 ? platform::error::New("too long") : nullptr;
  };
  int count = 1;
  EXPECT_EQ(make("123\n", "N", options).Resolve(&count).Error(), "too long");
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(make("\n", "N", options).Resolve(&count));
  // Still 1 after the second run: the empty answer was accepted without calling the validator.
  EXPECT_EQ(calls, 1);
}

TEST_F(PromptTest, ComplaintsAreTranslated) {
  // Replaces the translator for the whole process until TearDown. The complaint is looked up when
  // it is written, so the change takes effect at once; the message "N" is passed through
  // untranslated.
  i18n::T = i18n::Tfunc({"de_DE"});
  int count = 0;
  ASSERT_FALSE(make("x\n7\n", "N", {.HideDefault = true}).Resolve(&count));
  EXPECT_EQ(out_.str(), "N> x\nGeben Sie eine gültige Zahl ein.\nN> 7\n");
}

TEST_F(PromptTest, ReadFailureDropsThePartialAnswer) {
  std::string name = "old";
  // Without a line feed "abc" is not an answer: reaching the end of input is a failure, so nothing
  // is stored or echoed and the output stops after the prompt.
  auto err = make("abc", "Name", {.HideDefault = true}).Resolve(&name);
  EXPECT_EQ(err.Error(), "Could not read from input: EOF");
  EXPECT_EQ(name, "old");
  EXPECT_EQ(out_.str(), "Name> ");

  i18n::T = i18n::Tfunc({"fr_FR"});
  err = make("", "Name").Resolve(&name);
  // The prefix is translated, while the read error's own text stays "EOF".
  EXPECT_EQ(err.Error(), "Impossible de lire l'entrée : EOF");
}

TEST_F(PromptTest, ChoicePromptShowsTheNumberedList) {
  std::string pick = "b";
  struct Case {
    PromptOptions options;
    std::string current;
    std::string want;
  };
  // The default is the number of the entry equal to the current text: "b" gives 2, and "zzz",
  // found nowhere, gives empty parentheses. Required drops the parentheses altogether.
  for (const Case& c : std::vector<Case>{
           {{.HideDefault = true}, "b", "Pick\n1. a\n2. b\nEnter a number> "},
           {{}, "b", "Pick\n1. a\n2. b\nEnter a number (2)> "},
           {{}, "zzz", "Pick\n1. a\n2. b\nEnter a number ()> "},
           {{.Required = true}, "b", "Pick\n1. a\n2. b\nEnter a number> "},
       }) {
    pick = c.current;
    PromptOptions options = c.options;
    options.NoLoop = true;
    make("\n", "Pick", options, {"a", "b"}).Resolve(&pick);
    EXPECT_EQ(out_.str(), c.want + "\n");
  }
  // The default names the last equal choice.
  pick = "a";
  // The search runs through the whole list and overwrites earlier hits, so "a" at 1 and 3 shows 3.
  make("\n", "Pick", {}, {"a", "b", "a"}).Resolve(&pick);
  EXPECT_EQ(out_.str(), "Pick\n1. a\n2. b\n3. a\nEnter a number (3)> \n");
}

TEST_F(PromptTest, ChoiceAnswers) {
  std::string pick = "keep";
  ASSERT_FALSE(make("2\n", "P", {}, {"a", "b"}).Resolve(&pick));
  EXPECT_EQ(pick, "b");
  // The empty answer keeps "b" from the run before, without consulting the list.
  ASSERT_FALSE(make("\n", "P", {}, {"a", "b"}).Resolve(&pick));
  EXPECT_EQ(pick, "b");

  struct Case {
    std::string input;
    PromptOptions options;
    platform::error want;
  };
  // "-1" parses as a signed number and so fails on range, not on form. "b" equals a choice's text,
  // yet an answer is taken as a number alone, so it is refused like "1.0".
  for (const Case& c : std::vector<Case>{
           {"0\n", {.NoLoop = true}, ErrInputOutOfRange},
           {"3\n", {.NoLoop = true}, ErrInputOutOfRange},
           {"-1\n", {.NoLoop = true}, ErrInputOutOfRange},
           {"b\n", {.NoLoop = true}, ErrInputNotNumber},
           {"1.0\n", {.NoLoop = true}, ErrInputNotNumber},
           {"\n", {.Required = true, .NoLoop = true}, ErrInputEmpty},
       }) {
    pick = "keep";
    auto err = make(c.input, "P", c.options, {"a", "b"}).Resolve(&pick);
    EXPECT_TRUE(isError(err, c.want)) << c.input << ": " << err.Error();
    EXPECT_EQ(pick, "keep");
  }
}

// A value prompt has a complaint for each error; here "x" (not a number) and "9" (out of range)
// produce the same sentence, and the whole list is written again each time.
TEST_F(PromptTest, ChoiceLoopAlwaysAsksForANumberInRange) {
  ColorScope on(true);
  std::string pick;
  ASSERT_FALSE(make("x\n9\n1\n", "P", {.HideDefault = true}, {"a", "b"}).Resolve(&pick));
  EXPECT_EQ(pick, "a");
  const std::string prompt = "P\n1. a\n2. b\nEnter a number\x1b[1;36m>\x1b[0m ";
  const std::string complaint = "\x1b[1;31mPlease enter a number between 1 to 2.\x1b[0m\n";
  EXPECT_EQ(out_.str(), prompt + "x\n" + complaint + prompt + "9\n" + complaint + prompt + "1\n");
}

TEST_F(PromptTest, ChoiceDestinationMustBeAString) {
  int number = 0;
  // A value prompt would accept this slot, but a choice prompt needs a direct std::string pointer.
  std::any slot = std::string("a");
  EXPECT_EQ(make("1\n", "P", {}, {"a"}).Resolve(&number).Error(),
            "P (unsupported destination type: *int)");
  EXPECT_EQ(make("1\n", "P", {}, {"a"}).Resolve(&slot).Error(),
            "P (unsupported destination type: *interface {})");
  // The type is right here, but a null pointer is reported in the same way as an unsupported type.
  EXPECT_EQ(make("1\n", "P", {}, {"a"}).Resolve(static_cast<std::string*>(nullptr)).Error(),
            "P (unsupported destination type: *string)");
  EXPECT_EQ(out_.str(), "");
}

// Adds a terminalUI bound to the inherited streams. Base members are constructed first and
// destroyed last, so its references stay valid throughout.
class UIPromptTest : public PromptTest {
 protected:
  terminalUI ui_{in_, out_};
  // Refills the streams in place, as make does, because ui_ is kept for the whole test and builds
  // its own prompts.
  void input(std::string text) {
    in_.str(std::move(text));
    in_.clear();
    out_.str("");
  }
};

TEST_F(UIPromptTest, AskEchoesPipedAnswers) {
  input("abc\n");
  // The list supplies the arguments for the format, so "%s" becomes "key" in the prompt.
  auto [answer, err] = ui_.Ask("Name of %s", {"key"});
  EXPECT_FALSE(err);
  EXPECT_EQ(answer, "abc");
  EXPECT_EQ(out_.str(), "Name of key> abc\n");

  input("abc");
  std::tie(answer, err) = ui_.Ask("Name");
  EXPECT_EQ(err.Error(), "Could not read from input: EOF");
  EXPECT_EQ(answer, "");
}

TEST_F(UIPromptTest, AskForPasswordFromAPipeWritesOnlyALineBreak) {
  input("  s3cret  \n");
  auto [answer, err] = ui_.AskForPassword("Password");
  EXPECT_FALSE(err);
  EXPECT_EQ(answer, "s3cret");
  // The hidden answer is not echoed, even from a pipe; the line break stands in for it. It is
  // still trimmed like other answers.
  EXPECT_EQ(out_.str(), "Password> \n");
}

TEST_F(UIPromptTest, ConfirmAsksOnce) {
  for (const char* yes : {"Y\n", "yes\n", " YES \n"}) {
    input(yes);
    auto [answer, err] = ui_.Confirm("Delete %s?", {"k"});
    EXPECT_TRUE(answer);
    EXPECT_FALSE(err);
  }
  // Holds the last round alone, since input empties out_; the echo shows " YES " after trimming.
  EXPECT_EQ(out_.str(), "Delete k?> YES\n");

  // The "y" on the second line would be accepted if the question were repeated, so the false
  // result with an error shows that it is asked once.
  input("maybe\ny\n");
  auto [answer, err] = ui_.Confirm("Sure?");
  EXPECT_FALSE(answer);
  EXPECT_EQ(err.Error(), "input must be 'y', 'n', 'yes' or 'no'");
  EXPECT_EQ(out_.str(), "Sure?> maybe\n");

  // An empty answer means no, and is not an error.
  input("\n");
  std::tie(answer, err) = ui_.Confirm("Sure?");
  EXPECT_FALSE(answer);
  EXPECT_FALSE(err);
}

TEST_F(UIPromptTest, ConfirmWithDefaultKeepsTheDefaultOnEmptyAnswers) {
  input("\n");
  auto [answer, err] = ui_.ConfirmWithDefault(true, "Sure?");
  EXPECT_TRUE(answer);
  EXPECT_FALSE(err);
  // The default of true applies to the empty answer but is not shown in the prompt.
  EXPECT_EQ(out_.str(), "Sure?> \n");
  input("n\n");
  std::tie(answer, err) = ui_.ConfirmWithDefault(true, "Sure?");
  EXPECT_FALSE(answer);
}

TEST_F(UIPromptTest, SelectOne) {
  // "3" is outside the list of two and causes a second round. The list counts from 1 and the
  // result from 0, so "2" returns index 1.
  input("3\n2\n");
  auto [index, err] = ui_.SelectOne({"a", "b"}, "Pick");
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(err);
  const std::string prompt = "Pick\n1. a\n2. b\nEnter a number> ";
  EXPECT_EQ(out_.str(), prompt + "3\nPlease enter a number between 1 to 2.\n" + prompt + "2\n");

  // No selection gives -1 without an error, so a caller has to test the index even when err is
  // empty.
  input("\n");
  std::tie(index, err) = ui_.SelectOne({"a", "b"}, "Pick");
  EXPECT_EQ(index, -1);
  EXPECT_FALSE(err);

  input("");
  std::tie(index, err) = ui_.SelectOne({"a", "b"}, "Pick");
  EXPECT_EQ(index, -1);
  EXPECT_EQ(err.Error(), "Could not read from input: EOF");

  // Equal choices: the first position of the chosen text.
  input("3\n");
  std::tie(index, err) = ui_.SelectOne({"x", "y", "x"}, "Pick");
  EXPECT_EQ(index, 0);
}

// With default options the current value is shown: 1 for the count, and empty parentheses for
// pick, whose empty text equals no choice.
TEST_F(UIPromptTest, PromptAndChoicesPromptWithoutOptions) {
  input("4\n");
  int count = 1;
  ASSERT_FALSE(ui_.Prompt("Count").Resolve(&count));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(out_.str(), "Count (1)> 4\n");

  input("1\n");
  std::string pick;
  ASSERT_FALSE(ui_.ChoicesPrompt("P", {"only"}).Resolve(&pick));
  EXPECT_EQ(pick, "only");
  EXPECT_EQ(out_.str(), "P\n1. only\nEnter a number ()> 1\n");
}

}  // namespace
}  // namespace terminal
