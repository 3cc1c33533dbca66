/*
 * Feeds JSON documents through parsing and word lookup together, as the host does when it routes a
 * command line. One test reads a full document, one tries many words against small documents, and
 * one checks what is refused. The small documents leave out most fields, which also shows that
 * missing fields are accepted.
 */
#include "vidudizizir/metadata.h"

#include <gtest/gtest.h>

namespace vidudizizir {
namespace {

// The shape a plug-in sends: every field present, unset lists as null.
constexpr char kVornix[] =
    R"({"Name":"vornix","Aliases":null,"Version":{"Major":0,"Minor":3,"Build":3},)"
    R"("MinCliVersion":{"Major":0,"Minor":0,"Build":0},"Namespaces":null,)"
    R"("Commands":[{"Namespace":"","Name":"vx","Alias":"","Aliases":null,)"
    R"("Description":"Plug-in for the Zephra Vornix service","Usage":"vidudizizir vx \u003c\u003e",)"
    R"("Flags":null,"Hidden":false}],"SDKVersion":{"Major":0,"Minor":2,"Build":0}})";

// Gives the canonical name for a typed word, or nullopt when the plug-in does not answer to it. A
// parse error fails the test here, so it cannot pass for a word that was simply not found.
std::optional<std::string> Route(std::string_view document, std::string_view word) {
  auto [metadata, err] = ParseMetadata(document);
  EXPECT_FALSE(err) << err.Error();
  auto found = FindWord(metadata, word);
  if (!found) return std::nullopt;
  return found->name;
}

TEST(MetadataTest, ReadsThePluginDocument) {
  auto [metadata, err] = ParseMetadata(kVornix);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(metadata.Name, "vornix");
  auto words = TopLevelWords(metadata);
  // ASSERT rather than EXPECT, because the lines below index the first element.
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].name, "vx");
  EXPECT_EQ(words[0].description, "Plug-in for the Zephra Vornix service");
  EXPECT_FALSE(words[0].hidden);
}

TEST(MetadataTest, RoutesTopLevelCommandsAndNamespacesByNameOrAlias) {
  struct Case {
    const char* document;
    const char* word;
    std::optional<std::string> name;
  };
  const char* kAlias = R"({"Name":"p","Commands":[{"Name":"vx","Alias":"v"}]})";
  // Holds both the single Alias and the Aliases list, to pin down which one counts.
  const char* kAliases = R"({"Name":"p","Commands":[{"Name":"vx","Alias":"v","Aliases":["k"]}]})";
  // Has an outer namespace with an alias, another nested in it and a command inside it. Just the
  // outer one can be reached as a first word.
  const char* kNamespaced =
      R"({"Name":"p","Namespaces":[{"Name":"ns","Aliases":["n"]},{"ParentName":"ns","Name":"in"}],)"
      R"("Commands":[{"Namespace":"ns","Name":"run"}]})";
  const Case cases[] = {
      {kVornix, "vx", "vx"},
      {kVornix, "VX", std::nullopt},  // words match exactly
      {kVornix, "v", std::nullopt},
      {kVornix, "", std::nullopt},
      {kVornix, "vornix", std::nullopt},  // the plug-in's name is not a command
      {kAlias, "v", "vx"},
      {kAliases, "k", "vx"},
      {kAliases, "v", std::nullopt},  // Alias counts only without Aliases
      {kNamespaced, "n", "ns"},
      {kNamespaced, "ns", "ns"},
      {kNamespaced, "run", std::nullopt},  // inside a namespace
      {kNamespaced, "in", std::nullopt},   // nested namespace
  };
  for (const Case& c : cases) {
    // Names the document and word of a failing row.
    SCOPED_TRACE(std::string(c.document) + " / " + c.word);
    EXPECT_EQ(Route(c.document, c.word), c.name);
  }
}

// The first two texts are not JSON, the next two are JSON but not objects, then comes an empty
// plug-in name, and last a "Commands" field of the wrong type.
TEST(MetadataTest, RefusesDocumentsThatAreNoPluginMetadata) {
  for (const char* document :
       {"", "SendMetadata", "[]", "null", R"({"Name":""})", R"({"Name":"p","Commands":"vx"})"}) {
    SCOPED_TRACE(document);
    // `second` is the error half of the result.
    EXPECT_TRUE(ParseMetadata(document).second);
  }
}

}  // namespace
}  // namespace vidudizizir
