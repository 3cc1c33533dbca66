/*
 * Turns a JSON seed or state document into StoreData and back, and reads and replaces whole files
 * on disk. ParseState walks the document from top to bottom, handing each key and locker to a
 * parser of its own; these read single fields through small typed helpers. A helper that meets a
 * faulty value throws, and ParseState turns that into an Error, so parsing stops at the first
 * fault. SerializeState writes the same fields that the parsers read, so a new stored field has to
 * be added on both sides.
 */
#include "emulator/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "emulator/crypto.h"
#include "emulator/transport_key.h"

namespace emulator {
namespace {

using json = nlohmann::ordered_json;

// Thrown only inside this file while reading a document, and turned into an
// Error at its edge.
struct BadEntry {
  // The whole message, place included; ParseState copies it unchanged into the Error it returns.
  std::string text;
};

// Does not return, so callers may use the checked value on the next line without an else branch.
[[noreturn]] void Bad(const std::string& where, const std::string& what) {
  throw BadEntry{where + ": " + what};
}

// The fallback stands in for a missing field only. A field that is present but empty comes back
// empty, so "createdBy": "" does not turn into "seed", and a null is refused because it is not a
// string.
std::string Text(const json& obj, const char* name, const std::string& where,
                 const std::string& fallback = "") {
  // The const operator[] must not be asked for a missing member, so each helper tests contains()
  // first.
  if (!obj.contains(name)) return fallback;
  if (!obj[name].is_string()) Bad(where, std::string("\"") + name + "\" must be a string");
  return obj[name].get<std::string>();
}

int64_t Integer(const json& obj, const char* name, const std::string& where, int64_t fallback) {
  if (!obj.contains(name)) return fallback;
  if (!obj[name].is_number_integer())
    Bad(where, std::string("\"") + name + "\" must be an integer");
  return obj[name].get<int64_t>();
}

// A missing field and an empty text both give nullopt, which leaves the caller to choose between a
// default date, no date and an error. Only text that is present and unreadable fails here.
std::optional<Time> Date(const json& obj, const char* name, const std::string& where) {
  std::string text = Text(obj, name, where);
  if (text.empty()) return std::nullopt;
  auto t = ParseTime(text);
  if (!t) Bad(where, std::string("\"") + name + "\" is not an RFC 3339 timestamp");
  return t;
}

// Returns a reference into `obj`, or to one static empty array when the field is missing, so the
// result is valid as long as the document is. An absent list therefore reads like an empty one.
const json& List(const json& obj, const char* name, const std::string& where) {
  static const json empty = json::array();
  if (!obj.contains(name)) return empty;
  if (!obj[name].is_array()) Bad(where, std::string("\"") + name + "\" must be a list");
  return obj[name];
}

// An ID is drawn only when the entry has none, so a document that names all its IDs leaves the
// counter alone. Given IDs are stored in lower case, which makes two spellings of one UUID collide
// in the duplicate checks.
std::string Id(const json& obj, const std::string& where, IdSource& ids) {
  std::string id = Text(obj, "id", where);
  if (id.empty()) return ids.Next();
  if (!IsUuid(id)) Bad(where, "\"id\" must be a UUID");
  return LowerCase(id);
}

// Builds one key and throws BadEntry on the first fault. On return the key has at least one
// version, which the store relies on when it takes the newest one with back().
KeyRecord ParseKey(const json& k, const std::string& where, IdSource& ids, Time now) {
  if (!k.is_object()) Bad(where, "must be an object");
  KeyRecord key;
  key.id = Id(k, where, ids);
  key.name = Text(k, "name", where);
  if (key.name.empty()) Bad(where, "\"name\" is required");
  key.description = Text(k, "description", where);
  if (k.contains("extractable") && !k["extractable"].is_boolean()) {
    Bad(where, "\"extractable\" must be true or false");
  }
  // The type was tested above to give a message that names the key. "imported" has no such test: a
  // wrong type there makes value() throw a json::exception, which ParseState catches as well.
  key.extractable = k.value("extractable", false);
  key.imported = k.value("imported", false);
  key.created = Date(k, "creationDate", where).value_or(now);
  key.created_by = Text(k, "createdBy", where, "seed");
  key.expiration = Date(k, "expirationDate", where);
  const json& versions = List(k, "versions", where);
  for (size_t i = 0; i < versions.size(); ++i) {
    std::string vwhere = where + " version " + std::to_string(i + 1);
    if (!versions[i].is_object()) Bad(vwhere, "must be an object");
    auto material = Base64Decode(Text(versions[i], "material", vwhere));
    if (!material || material->empty()) Bad(vwhere, "\"material\" must be non-empty base64");
    // Only root keys are bound to the AES key size; the material of a standard key may have any
    // length but zero. This needs key.extractable to be set already.
    if (!key.extractable && material->size() != kAesKeySize) {
      Bad(vwhere, "root key material must be 256 bits (32 bytes)");
    }
    key.versions.push_back({*material, Date(versions[i], "creationDate", vwhere).value_or(now)});
  }
  // No versions listed means the key gets random material of its own, dated like the key itself.
  // It comes before the next check, so a standard key without versions ends up with exactly one.
  if (key.versions.empty()) key.versions.push_back({RandomBytes(kAesKeySize), key.created});
  if (key.extractable && key.versions.size() > 1) Bad(where, "a standard key has one version");
  if (k.contains("policy")) {
    const json& p = k["policy"];
    std::string pwhere = where + " policy";
    if (!p.is_object()) Bad(pwhere, "must be an object");
    RotationPolicy policy;
    // An absent interval reads as 0 and fails the range check below, which makes the field
    // required within a policy.
    policy.interval_month = static_cast<int>(Integer(p, "interval_month", pwhere, 0));
    if (policy.interval_month < 1 || policy.interval_month > 12) {
      Bad(pwhere, "\"interval_month\" must be from 1 to 12");
    }
    policy.created = Date(p, "createdat", pwhere).value_or(now);
    // A policy that gives no update is treated as untouched since its creation, by the same actor.
    policy.updated = Date(p, "updatedat", pwhere).value_or(policy.created);
    policy.created_by = Text(p, "createdby", pwhere, "seed");
    policy.updated_by = Text(p, "updatedby", pwhere, policy.created_by);
    key.policy = policy;
  }
  return key;
}

// Unlike a key, a locker has parts that cannot be filled in: the expiration, the import token and
// the private key must all be given.
Locker ParseLocker(const json& l, const std::string& where, IdSource& ids, Time now) {
  if (!l.is_object()) Bad(where, "must be an object");
  Locker locker;
  locker.id = Id(l, where, ids);
  locker.created = Date(l, "creationDate", where).value_or(now);
  auto expires = Date(l, "expirationDate", where);
  if (!expires) Bad(where, "\"expirationDate\" is required");
  locker.expires = *expires;
  locker.max_retrievals = Integer(l, "maxAllowedRetrievals", where, 1);
  // Without a remaining count the locker starts unused: a maximum of 3 alone gives 3 remaining,
  // and neither field gives 1 of 1.
  locker.remaining_retrievals = Integer(l, "remainingRetrievals", where, locker.max_retrievals);
  locker.import_token = Text(l, "importToken", where);
  if (locker.import_token.empty()) Bad(where, "\"importToken\" is required");
  auto key = TransportKey::FromPrivatePem(Text(l, "privateKey", where));
  if (!key) Bad(where, "\"privateKey\" must be an RSA private key in PEM");
  locker.private_key_pem = key->PrivatePem();
  // Derived from the private key, so the document need not hold the public half and the two cannot
  // disagree.
  locker.public_key_pem = key->PublicPem();
  return locker;
}

json DateJson(Time t) { return FormatTime(t); }

}  // namespace

// `ids` is changed as parsing goes on, and is not put back when a later entry turns out to be
// faulty.
Result<StoreData> ParseState(const std::string& text, IdSource& ids, const Clock& clock) {
  // The last argument turns off parse exceptions; broken JSON then yields a discarded value,
  // tested next.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    return {{}, Fail(500, "the document is not a JSON object")};
  }
  StoreData data;
  Time now = clock.Now();
  try {
    int64_t counter = Integer(doc, "idCounter", "document", 0);
    if (counter < 0) Bad("document", "\"idCounter\" must not be negative");
    // Must come before the first Id() call, or filled-in IDs could repeat ones drawn before the
    // restart. The counter only moves forward: with 7 in `ids` and 4 in the document it stays 7.
    ids.set_counter(std::max<uint64_t>(ids.counter(), static_cast<uint64_t>(counter)));
    const json& instances = List(doc, "instances", "document");
    std::string shown = Text(doc, "defaultInstance", "document");
    for (size_t i = 0; i < instances.size(); ++i) {
      std::string where = "instance " + std::to_string(i + 1);
      if (!instances[i].is_object()) Bad(where, "must be an object");
      std::string id = Id(instances[i], where, ids);
      if (data.instances.count(id)) Bad(where, "instance " + id + " appears twice");
      if (data.default_instance.empty()) data.default_instance = id;
      Instance& instance = data.instances[id];
      // Shared by keys and lockers, so an ID may occur once among both within an instance. Another
      // instance may use it again.
      std::set<std::string> seen;
      const json& keys = List(instances[i], "keys", where);
      for (size_t k = 0; k < keys.size(); ++k) {
        KeyRecord key = ParseKey(keys[k], where + " key " + std::to_string(k + 1), ids, now);
        if (!seen.insert(key.id).second) Bad(where, "key " + key.id + " appears twice");
        instance.keys.push_back(std::move(key));
      }
      const json& lockers = List(instances[i], "lockers", where);
      for (size_t l = 0; l < lockers.size(); ++l) {
        Locker locker =
            ParseLocker(lockers[l], where + " locker " + std::to_string(l + 1), ids, now);
        if (!seen.insert(locker.id).second) Bad(where, "locker " + locker.id + " appears twice");
        instance.lockers.push_back(std::move(locker));
      }
    }
    // Replaces the first listed instance chosen in the loop. The name need not be among the listed
    // instances.
    if (!shown.empty()) {
      if (!IsUuid(shown)) Bad("document", "\"defaultInstance\" must be a UUID");
      data.default_instance = LowerCase(shown);
    }
  } catch (const BadEntry& e) {
    return {{}, Fail(500, e.text)};
  } catch (const json::exception& e) {
    return {{}, Fail(500, e.what())};
  }
  return {data, {}};
}

// Fields come out in the order written here because the json type is the ordered one, which keeps
// the text the same for the same data.
std::string SerializeState(const StoreData& data, uint64_t id_counter) {
  json instances = json::array();
  for (const auto& [id, instance] : data.instances) {
    json keys = json::array();
    for (const auto& key : instance.keys) {
      json versions = json::array();
      for (const auto& v : key.versions) {
        versions.push_back(
            {{"material", Base64Encode(v.material)}, {"creationDate", DateJson(v.created)}});
      }
      json k = {{"id", key.id},
                {"name", key.name},
                {"description", key.description},
                {"extractable", key.extractable},
                {"imported", key.imported},
                {"creationDate", DateJson(key.created)},
                {"createdBy", key.created_by},
                {"versions", versions}};
      // Expiration and policy are left out when unset, and the parser reads their absence as unset
      // again.
      if (key.expiration) k["expirationDate"] = DateJson(*key.expiration);
      if (key.policy) {
        k["policy"] = {{"interval_month", key.policy->interval_month},
                       {"createdat", DateJson(key.policy->created)},
                       {"updatedat", DateJson(key.policy->updated)},
                       {"createdby", key.policy->created_by},
                       {"updatedby", key.policy->updated_by}};
      }
      keys.push_back(k);
    }
    json lockers = json::array();
    for (const auto& l : instance.lockers) {
      lockers.push_back({{"id", l.id},
                         {"creationDate", DateJson(l.created)},
                         {"expirationDate", DateJson(l.expires)},
                         {"maxAllowedRetrievals", l.max_retrievals},
                         {"remainingRetrievals", l.remaining_retrievals},
                         {"importToken", l.import_token},
                         {"privateKey", l.private_key_pem}});
    }
    instances.push_back({{"id", id}, {"keys", keys}, {"lockers", lockers}});
  }
  json doc = {{"idCounter", id_counter},
              {"defaultInstance", data.default_instance},
              {"instances", instances}};
  return doc.dump(2) + "\n";
}

Result<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {"", Fail(500, "cannot read " + path + ": " + std::strerror(errno))};
  std::ostringstream buf;
  buf << in.rdbuf();
  return {buf.str(), {}};
}

// The first failure is kept in `failure` and makes the later steps fall through, while the
// descriptor is closed in either case. `path` itself is touched only by the final rename, so after
// an error its old content is still there.
Error WriteFileAtomic(const std::string& path, const std::string& content) {
  std::string tmp = path + ".tmpXXXXXX";
  // Replaces the X's within `tmp`, which then holds the real name for the rename and the unlink.
  int fd = mkstemp(tmp.data());
  if (fd < 0) return Fail(500, "cannot write " + path + ": " + std::strerror(errno));
  // Set before any content is written, so the data is at no time in the file under wider
  // permissions.
  int failure = fchmod(fd, 0600) == 0 ? 0 : errno;
  size_t done = 0;
  // write() may take only part of the data, so `done` moves on by what was taken. An interrupted
  // call is tried again, and a result of 0 counts as EIO, since retrying it could loop forever.
  while (!failure && done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failure = n < 0 ? errno : EIO;
    if (n > 0) done += static_cast<size_t>(n);
  }
  // The content has to reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (!failure && fsync(fd) != 0) failure = errno;
  if (close(fd) != 0 && !failure) failure = errno;
  if (!failure && std::rename(tmp.c_str(), path.c_str()) != 0) failure = errno;
  if (!failure) return {};
  unlink(tmp.c_str());
  return Fail(500, "cannot write " + path + ": " + std::strerror(failure));
}

}  // namespace emulator
