/*
 * Turns the plug-in's description of itself into a JSON tree and joins names with their aliases
 * into word lists. ToRecord works from the top down: one small converter per struct fills an
 * object key by key, in the order the document shows them, and ListRecord runs such a converter
 * over the elements of an optional list. The functions keep no state and leave their input
 * unchanged, so they may be called in any order.
 */
#include "plugin/plugin_metadata.h"

#include "platform/fmt.h"

namespace plugin {

namespace {

using platform::json::Record;

// Starting from Record::array() keeps a list that is set but empty apart from an unset one: the
// loop adds nothing and the result is still [], not null.
template <class T, class F>
Record ListRecord(const OptionalList<T>& list, F&& element) {
  if (!list) return Record();  // null: the plug-in left the list unset
  Record array = Record::array();
  for (const T& item : *list) array.push_back(element(item));
  return array;
}

Record StringList(const OptionalList<std::string>& list) {
  return ListRecord(list, [](const std::string& s) { return Record(s); });
}

Record VersionRecord(const VersionType& v) {
  Record r = Record::object();
  r["Major"] = v.Major;
  r["Minor"] = v.Minor;
  r["Build"] = v.Build;
  return r;
}

Record FlagRecord(const Flag& f) {
  Record r = Record::object();
  r["Name"] = f.Name;
  r["Description"] = f.Description;
  r["HasValue"] = f.HasValue;
  r["Hidden"] = f.Hidden;
  return r;
}

Record NamespaceRecord(const Namespace& n) {
  Record r = Record::object();
  r["ParentName"] = n.ParentName;
  r["Name"] = n.Name;
  r["Aliases"] = StringList(n.Aliases);
  r["Description"] = n.Description;
  return r;
}

Record CommandRecord(const Command& c) {
  Record r = Record::object();
  r["Namespace"] = c.Namespace;
  r["Name"] = c.Name;
  r["Alias"] = c.Alias;
  r["Aliases"] = StringList(c.Aliases);
  r["Description"] = c.Description;
  r["Usage"] = c.Usage;
  r["Flags"] = ListRecord(c.Flags, FlagRecord);
  r["Hidden"] = c.Hidden;
  return r;
}

// The result has at least one word, since the name goes in even when the aliases are unset.
// Nothing is filtered: "cmd" with {"y", "", "y"} gives four words.
std::vector<std::string> NameThenAliases(const std::string& name,
                                         const OptionalList<std::string>& aliases) {
  std::vector<std::string> words{name};
  if (aliases) words.insert(words.end(), aliases->begin(), aliases->end());
  return words;
}

}  // namespace

std::string VersionType::String() const {
  return platform::Sprintf("%d.%d.%d", Major, Minor, Build);
}

std::vector<std::string> Namespace::NameAndAliases() const {
  return NameThenAliases(Name, Aliases);
}

std::vector<std::string> Command::NameAndAliases() const {
  // Alias counts only while Aliases is unset or empty. With Alias "x" and Aliases {"y"} the result
  // is {"cmd", "y"}, and "x" is dropped.
  if ((!Aliases || Aliases->empty()) && !Alias.empty()) return {Name, Alias};
  return NameThenAliases(Name, Aliases);
}

std::vector<std::string> PluginMetadata::NameAndAliases() const {
  return NameThenAliases(Name, Aliases);
}

Record ToRecord(const PluginMetadata& m) {
  Record r = Record::object();
  r["Name"] = m.Name;
  r["Aliases"] = StringList(m.Aliases);
  r["Version"] = VersionRecord(m.Version);
  r["MinCliVersion"] = VersionRecord(m.MinCliVersion);
  r["Namespaces"] = ListRecord(m.Namespaces, NamespaceRecord);
  r["Commands"] = ListRecord(m.Commands, CommandRecord);
  // Written as it stands in the struct, so the runtime's version must be stamped in before this
  // call, as SendMetadata does.
  r["SDKVersion"] = VersionRecord(m.SDKVersion);
  return r;
}

}  // namespace plugin
