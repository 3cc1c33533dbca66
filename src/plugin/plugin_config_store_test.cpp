#include "plugin/plugin_config_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "meridex/configuration/disk_persistor.h"
#include "platform/stdio.h"

namespace plugin {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Value = PluginConfig::Value;

// A store over "config.json" in a plug-in directory that does not exist yet.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run in parallel out of each other's files.
    root_ = fs::temp_directory_path() /
            ("store_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process id may have left; the directories are not
    // created again here, since the first test relies on their absence.
    fs::remove_all(root_);
    dir_ = root_ / "plugins" / "vornix";
    file_ = dir_ / "config.json";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Each call gives a separate store over the same file, so a second one shows what was really
  // saved.
  std::unique_ptr<pluginConfig> Open() {
    return std::make_unique<pluginConfig>(
        std::make_unique<configuration::DiskPersistor>(file_.string()));
  }
  void WriteFile(const std::string& text) {
    fs::create_directories(dir_);
    std::ofstream(file_) << text;
  }
  std::string ReadFile() {
    // A missing file reads as "", the same as an empty one.
    std::ifstream in(file_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A store holding `text` as its file.
  std::unique_ptr<pluginConfig> OpenWith(const std::string& text) {
    WriteFile(text);
    return Open();
  }

  fs::path root_, dir_, file_;
};

TEST_F(StoreTest, FirstReadCreatesDirectoryAndEmptyObject) {
  auto store = Open();
  auto [value, err] = store->GetString("TARGET_REGION");
  EXPECT_EQ(value, "");
  EXPECT_FALSE(err);
  EXPECT_EQ(ReadFile(), "{}");
#ifndef _WIN32  // Windows directories take the profile's access list instead of modes
  // The created directory must be open to its owner alone, mode 0700.
  EXPECT_EQ(fs::status(dir_).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
}

TEST_F(StoreTest, NonObjectFileIsReplaced) {
  // A list, a number, broken JSON and an empty file: the first two parse but are no objects, the
  // others do not parse. Each is replaced at the first read.
  for (std::string text : {"[1, 2]", "7", "{broken", ""}) {
    auto store = OpenWith(text);
    EXPECT_FALSE(store->Exists("a")) << text;
    EXPECT_EQ(ReadFile(), "{}") << text;
  }
}

TEST_F(StoreTest, NullFileStartsEmptyAndIsKeptUntilAChange) {
  auto store = OpenWith("null");
  EXPECT_TRUE(store->Get("a").is_null());
  // Null loads without an error, so the read has no reason to rewrite the file; the Set below
  // does.
  EXPECT_EQ(ReadFile(), "null");
  EXPECT_FALSE(store->Set("a", 1));
  EXPECT_EQ(ReadFile(), "{\n  \"a\": 1\n}");
}

// Numbers are kept exactly as written, also those a double would round or
// not hold at all: the file loads as it is and the next save writes every
// literal back unchanged; conversions start from the digits as written.
TEST_F(StoreTest, NumbersAreKeptAsWritten) {
  const std::string members =
      R"("TARGET_REGION": "eu-de", "a": 0.1000000000000000000001, "b": 1.50, "c": 1E+2, )"
      R"("d": -0, "e": [2.5e-1, {"f": 9007199254740993.0}], "x": 1e400, )"
      R"("y": -123456789012345678901234567890)";
  auto store = OpenWith("{" + members + "}");
  EXPECT_EQ(store->GetString("TARGET_REGION").first, "eu-de");
  EXPECT_EQ(store->GetString("a").first, "0.1000000000000000000001");
  EXPECT_EQ(store->GetFloat("a").first, 0.1);
  EXPECT_EQ(store->GetString("b").first, "1.5");
  EXPECT_EQ(store->GetInt("c").first, 100);
  EXPECT_EQ(store->GetString("d").first, "-0");
  EXPECT_TRUE(store->Exists("x"));
  EXPECT_EQ(store->GetFloat("x").first, INFINITY);
  EXPECT_TRUE(store->GetInt("x").second);  // beyond 64 bits
  EXPECT_EQ(ReadFile(), "{" + members + "}");
  EXPECT_FALSE(store->Set("z", 1));
  EXPECT_EQ(ReadFile(),
            "{\n  \"TARGET_REGION\": \"eu-de\",\n  \"a\": 0.1000000000000000000001,\n"
            "  \"b\": 1.50,\n  \"c\": 1E+2,\n  \"d\": -0,\n  \"e\": [\n    2.5e-1,\n    {\n"
            "      \"f\": 9007199254740993.0\n    }\n  ],\n  \"x\": 1e400,\n"
            "  \"y\": -123456789012345678901234567890,\n  \"z\": 1\n}");
}

TEST_F(StoreTest, NullValuesReadAsAbsent) {
  auto store = OpenWith(R"({"n": null, "s": "x"})");
  EXPECT_FALSE(store->Exists("n"));
  EXPECT_FALSE(store->Exists("missing"));
  EXPECT_TRUE(store->Exists("s"));
  EXPECT_TRUE(store->Get("n").is_null());
  // A stored null and a missing key must both give the default, and neither counts as an error.
  EXPECT_EQ(store->GetWithDefault("n", "d"), "d");
  EXPECT_EQ(store->GetWithDefault("missing", "d"), "d");
  EXPECT_EQ(store->GetWithDefault("s", "d"), "x");
  auto [i, err] = store->GetIntWithDefault("n", 7);
  EXPECT_EQ(i, 7);
  EXPECT_FALSE(err);
}

// The expected type error, or "" for none.
std::string TypeError(const platform::error& err) {
  if (!err) return "";
  const auto* typed = err.As<PluginConfigInvalidTypeError>();
  // The prefix makes an error of another class differ from each expected "expected/actual" text,
  // so the comparison fails and shows its message.
  if (!typed) return "untyped: " + err.Error();
  return typed->ExpectedType + "/" + KindName(typed->Value);
}

// A value above the signed range, set during the run or read from the file,
// reads back as the number it is; an integer cannot hold it.
TEST_F(StoreTest, UnsignedValuesReadBackAsThemselves) {
  auto store = Open();
  EXPECT_FALSE(store->Set("u", Value(uint64_t{18446744073709551615u})));
  // The second store loads the number from the file, while the first still holds the value it was
  // given, so the loop covers both origins.
  auto reopened = Open();
  for (pluginConfig* s : {store.get(), reopened.get()}) {
    EXPECT_EQ(s->GetString("u").first, "18446744073709551615");
    auto [i, err] = s->GetInt("u");
    EXPECT_EQ(i, 0);
    EXPECT_EQ(TypeError(err), "int/float64");
    // Neither side is exact: 2^64 - 1 rounds to 2^64 as a double, in the literal as in the
    // conversion.
    EXPECT_EQ(s->GetFloat("u").first, 18446744073709551615.0);
  }
  EXPECT_EQ(ReadFile(), "{\n  \"u\": 18446744073709551615\n}");
}

TEST_F(StoreTest, ScalarConversions) {
  // Keys name the trait under test: "ovf" is 2^63 written as text, one above the int64_t range,
  // while "max" and "umax" are the signed and unsigned limits as numbers.
  auto store = OpenWith(R"({
    "five": 5, "neg": -1.9, "half": 2.5, "big": 1e21, "huge": 1e300,
    "True": "True", "yes": "yes", "t": true,
    "oct": "012", "hex": "0x1F", "frac": "1.5", "inf": "-Inf", "ovf": "9223372036854775808",
    "list": [1], "map": {"a": 1},
    "max": 9223372036854775807, "umax": 18446744073709551615, "vast": 1.5e400,
    "long": -123456789012345678901234567890
  })");

  // An empty `error` means the conversion must succeed. The default "dflt" occurs nowhere in the
  // file, so getting it back proves the fallback was taken.
  struct StringCase {
    std::string key, want, error;
  } strings[] = {
      {"five", "5", ""},
      {"half", "2.5", ""},
      {"neg", "-1.9", ""},
      {"big", "1000000000000000000000", ""},
      {"max", "9223372036854775807", ""},
      {"umax", "18446744073709551615", ""},
      {"vast", "15" + std::string(399, '0'), ""},
      {"long", "-123456789012345678901234567890", ""},
      {"t", "true", ""},
      {"True", "True", ""},
      {"list", "dflt", "string/[]interface {}"},
      {"map", "dflt", "string/map[string]interface {}"},
  };
  for (const auto& c : strings) {
    auto [v, err] = store->GetStringWithDefault(c.key, "dflt");
    EXPECT_EQ(v, c.want) << c.key;
    EXPECT_EQ(TypeError(err), c.error) << c.key;
  }

  // Failures give 0, GetInt's default. The part after the slash is the stored kind, so "ovf"
  // reports a string and "umax" a float64, though both are simply too large.
  struct IntCase {
    std::string key;
    int64_t want;
    std::string error;
  } ints[] = {
      {"five", 5, ""},
      {"neg", -1, ""},
      {"oct", 10, ""},
      {"hex", 31, ""},
      {"frac", 0, "int/string"},
      {"ovf", 0, "int/string"},
      {"t", 0, "int/bool"},
      {"huge", 0, "int/float64"},
      {"max", 9223372036854775807, ""},
      {"umax", 0, "int/float64"},
      {"vast", 0, "int/float64"},
      {"long", 0, "int/float64"},
      {"list", 0, "int/[]interface {}"},
  };
  for (const auto& c : ints) {
    auto [v, err] = store->GetInt(c.key);
    EXPECT_EQ(v, c.want) << c.key;
    EXPECT_EQ(TypeError(err), c.error) << c.key;
  }

  struct BoolCase {
    std::string key;
    bool want;
    std::string error;
  } bools[] = {
      {"t", true, ""},
      {"True", true, ""},
      {"yes", false, "bool/string"},
      {"five", false, "bool/float64"},
  };
  for (const auto& c : bools) {
    auto [v, err] = store->GetBool(c.key);
    EXPECT_EQ(v, c.want) << c.key;
    EXPECT_EQ(TypeError(err), c.error) << c.key;
  }
  auto [b, berr] = store->GetBoolWithDefault("yes", true);
  EXPECT_TRUE(b);  // the default comes back with the error
  EXPECT_EQ(TypeError(berr), "bool/string");

  // Out-of-range numbers are no error here, unlike for integers: "vast" becomes infinity and
  // "umax" is rounded.
  struct FloatCase {
    std::string key;
    double want;
    std::string error;
  } floats[] = {
      {"frac", 1.5, ""},
      {"neg", -1.9, ""},
      {"inf", -INFINITY, ""},
      {"t", 0, "float/bool"},
      {"yes", 0, "float/string"},
      {"vast", INFINITY, ""},
      {"umax", 18446744073709551615.0, ""},
  };
  for (const auto& c : floats) {
    auto [v, err] = store->GetFloat(c.key);
    EXPECT_EQ(v, c.want) << c.key;
    EXPECT_EQ(TypeError(err), c.error) << c.key;
  }
}

TEST_F(StoreTest, ListAndMapConversions) {
  auto store = OpenWith(R"({
    "mixed": [1, "2", true], "holey": ["a", null], "nums": [1.5, "2", -3.9],
    "map": {"a": 1, "b": "x", "c": false, "d": null}, "nested": {"a": [1]}, "s": "x"
  })");

  auto [strings, serr] = store->GetStringSlice("mixed");
  EXPECT_THAT(strings, ElementsAre("1", "2", "true"));
  EXPECT_FALSE(serr);
  // std::tie assigns to the variables bound above, so one pair serves several reads.
  std::tie(strings, serr) = store->GetStringSlice("holey");
  EXPECT_THAT(strings, ElementsAre("a", ""));
  std::tie(strings, serr) = store->GetStringSlice("absent");
  EXPECT_THAT(strings, IsEmpty());
  EXPECT_FALSE(serr);
  std::tie(strings, serr) = store->GetStringSlice("s");
  EXPECT_THAT(strings, IsEmpty());
  EXPECT_EQ(TypeError(serr), "[]string/string");

  auto [ints, ierr] = store->GetIntSlice("mixed");
  // The elements 1 and "2" would convert, but true does not, and no partial list is returned.
  EXPECT_THAT(ints, IsEmpty());
  // The kind named is that of the whole stored value, not of the element that failed.
  EXPECT_EQ(TypeError(ierr), "[]int/[]interface {}");
  EXPECT_EQ(ierr.Error(),
            "plugin config: invalid type of value for key 'mixed', expected type []int, but got "
            "[]interface {}");
  std::tie(ints, ierr) = store->GetIntSlice("nums");
  // 1.5 becomes 1 and -3.9 becomes -3, cut toward zero, while the text "2" is parsed.
  EXPECT_THAT(ints, ElementsAre(1, 2, -3));
  EXPECT_FALSE(ierr);
  std::tie(ints, ierr) = store->GetIntSlice("holey");  // null converts only to ""
  EXPECT_EQ(TypeError(ierr), "[]int/[]interface {}");

  auto [floats, ferr] = store->GetFloatSlice("nums");
  EXPECT_THAT(floats, ElementsAre(1.5, 2, -3.9));
  EXPECT_FALSE(ferr);

  auto [map, merr] = store->GetStringMap("map");
  EXPECT_EQ(map.size(), 4u);
  // The map is a copy with its values unconverted, so "a" is still a number and "d" still null.
  EXPECT_EQ(map["a"], 1);
  EXPECT_TRUE(map["d"].is_null());
  std::tie(map, merr) = store->GetStringMap("s");
  EXPECT_EQ(TypeError(merr), "map[string]interface{}/string");

  auto [smap, smerr] = store->GetStringMapString("map");
  EXPECT_EQ(smap, (std::map<std::string, std::string>{
                      {"a", "1"}, {"b", "x"}, {"c", "false"}, {"d", ""}}));
  EXPECT_FALSE(smerr);
  std::tie(smap, smerr) = store->GetStringMapString("nested");
  EXPECT_THAT(smap, IsEmpty());
  // The member "a" holds a list, which has no string form, so the whole map fails and the outer
  // object is what the error names.
  EXPECT_EQ(TypeError(smerr), "map[string]string/map[string]interface {}");
}

TEST_F(StoreTest, SetAndEraseRewriteTheWholeFileSorted) {
  auto store = OpenWith(R"({"z": 1, "TARGET_REGION": "us-south"})");
  EXPECT_FALSE(store->Set("m", Value::parse(R"({"b": [], "a": {"y": 0.5, "x": "<&>"}})")));
  EXPECT_EQ(ReadFile(),
            "{\n"
            "  \"TARGET_REGION\": \"us-south\",\n"
            "  \"m\": {\n"
            "    \"a\": {\n"
            "      \"x\": \"\\u003c\\u0026\\u003e\",\n"
            "      \"y\": 0.5\n"
            "    },\n"
            "    \"b\": []\n"
            "  },\n"
            "  \"z\": 1\n"
            "}");
  EXPECT_FALSE(store->Erase("m"));
  // Erasing an absent key is a success and leaves the content the same.
  EXPECT_FALSE(store->Erase("absent"));
  EXPECT_EQ(ReadFile(), "{\n  \"TARGET_REGION\": \"us-south\",\n  \"z\": 1\n}");
  EXPECT_FALSE(store->Erase("TARGET_REGION"));
  EXPECT_FALSE(store->Erase("z"));
  EXPECT_EQ(ReadFile(), "{}");
}

TEST_F(StoreTest, FailedSaveKeepsTheChangeInMemory) {
  auto store = OpenWith("{}");
  // This read must come before the directory is removed: a first load that failed would end the
  // run, and the save would never be tried.
  EXPECT_FALSE(store->Exists("k"));  // loaded
  // The directory gives way to a plain file, so nothing can be written in it.
  fs::remove_all(dir_);
  std::ofstream(dir_) << "";
  platform::error err = store->Set("k", "v");
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Error(), StartsWith("Unable to save plugin config: "));
  EXPECT_THAT(err.Error(), HasSubstr(file_.string()));
  // The failed save does not roll the change back, so memory and disk now differ.
  EXPECT_EQ(store->Get("k"), "v");
}

// The run ends through the caller, never from inside the once-guard: with
// the runtime linked as shipped, an end raised in there aborts the process.
TEST_F(StoreTest, FailedFirstLoadEndsTheRun) {
  // A directory where the file should be: it can neither be read nor
  // replaced.
  fs::create_directories(file_);
  std::function<void(pluginConfig&)> firsts[] = {
      [](pluginConfig& s) { s.Get("k"); },
      [](pluginConfig& s) { s.GetString("TARGET_REGION"); },
      [](pluginConfig& s) { s.Set("k", "v"); },
      [](pluginConfig& s) { s.Erase("k"); },
  };
  for (auto& first : firsts) {
    auto store = Open();
    platform::CapturedStdio stdio;
    int status = platform::RunUntilExit([&] { first(*store); });
    EXPECT_EQ(status, 1);
    EXPECT_THAT(stdio.err(), HasSubstr(file_.string()));
  }
}

TEST_F(StoreTest, FailedFirstLoadShowsControlCharactersOfThePathAsEscapes) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names cannot hold control characters";
#endif
  fs::path odd = root_ / "odd\x1b[2J" / "config.json";
  fs::create_directories(odd);
  pluginConfig store(std::make_unique<configuration::DiskPersistor>(odd.string()));
  platform::CapturedStdio stdio;
  EXPECT_EQ(platform::RunUntilExit([&] { store.Get("k"); }), 1);
  EXPECT_THAT(stdio.err(), HasSubstr("odd\\x1b[2J"));
}

}  // namespace
}  // namespace plugin
