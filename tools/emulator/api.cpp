/*
 * Serves an emulated key service over HTTP: it checks a request, routes it by path and method, and
 * turns the results of the Store into JSON. Api::Handle checks the token, the instance header, the
 * Accept header and the path's escapes in that order, then packs the findings into a Call for
 * Route, which picks the handler. Handlers read their input through helpers that write the refusal
 * themselves and return false or an empty optional, so the handler must then return without
 * writing an answer of its own. Every store call is given the instance ID, which keeps the lookups
 * within one instance.
 */
#include "emulator/api.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "emulator/crypto.h"
#include "emulator/ids.h"

namespace emulator {
namespace {

using json = nlohmann::ordered_json;

constexpr char kPrefix[] = "/api/v2/";
constexpr size_t kDefaultLimit = 200;
// A larger limit is refused, not lowered to this value.
constexpr size_t kMaxLimit = 5000;

// One authorised request on its way through the handlers.
struct Call {
  // Both references belong to the running exchange, so a Call must not outlive the Api::Handle
  // that made it.
  const httplib::Request& req;
  httplib::Response& res;
  // Already in lower case, so one UUID written in two ways names the same instance in the store.
  std::string instance;
  std::string actor;
  std::vector<std::string> path;  // the segments after /api/v2/, unescaped
  std::string account_id;
};

// For account "acc", instance "i1", kind "key" and ID "k1" the result is
// "crn:v1:local:public:vornix:local:a/acc:i1:key:k1".
std::string Crn(const Call& c, const std::string& kind, const std::string& id) {
  return "crn:v1:local:public:vornix:local:a/" + c.account_id + ":" + c.instance + ":" + kind +
         ":" + id;
}

void Reply(Call& c, int status, const json& body) {
  c.res.status = status;
  c.res.set_content(body.dump(), "application/json");
}

void Refuse(Call& c, const Error& err) { WriteServiceError(c.res, err.status, err.text); }

json Collection(const char* type, json resources) {
  // Taken before the array is moved from in the expression below.
  size_t n = resources.size();
  return {{"metadata", {{"collectionType", type}, {"collectionTotal", n}}},
          {"resources", std::move(resources)}};
}

// The JSON type keeps insertion order, so the order of the assignments is the order of the members
// in the answer. Optional members are left out instead of being sent empty.
json KeyJson(const Call& c, const KeyRecord& k, bool with_payload) {
  json j = {{"id", k.id}, {"name", k.name}};
  if (!k.description.empty()) j["description"] = k.description;
  j["type"] = kKeyMediaType;
  j["algorithmType"] = "AES";
  j["createdBy"] = k.created_by;
  j["creationDate"] = FormatTime(k.created);
  j["extractable"] = k.extractable;
  if (k.expiration) j["expirationDate"] = FormatTime(*k.expiration);
  // Key material leaves only when the caller asks for it and the key is extractable; creating and
  // fetching ask, listing and deleting do not. The last version is the one shown, so a key must
  // have at least one.
  if (with_payload && k.extractable) j["payload"] = Base64Encode(k.versions.back().material);
  j["state"] = 1;
  j["crn"] = Crn(c, "key", k.id);
  return j;
}

// A policy has no identifier of its own here, and its "crn" is that of the key it belongs to.
json PolicyJson(const Call& c, const std::string& key_id, const RotationPolicy& p) {
  return {{"type", kPolicyMediaType},
          {"createdby", p.created_by},
          {"createdat", FormatTime(p.created)},
          {"crn", Crn(c, "key", key_id)},
          {"updatedat", FormatTime(p.updated)},
          {"updatedby", p.updated_by},
          {"rotation", {{"interval_month", p.interval_month}}}};
}

// Leaves out the public key and the import token, which only RetrieveLocker sends.
json LockerMetadataJson(const Locker& l) {
  return {{"id", l.id},
          {"creationDate", FormatTime(l.created)},
          {"expirationDate", FormatTime(l.expires)},
          {"maxAllowedRetrievals", l.max_retrievals},
          {"remainingRetrievals", l.remaining_retrievals}};
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits the raw path after /api/v2/ into unescaped segments, so that an
// escaped "/" inside an ID stays inside its segment.
std::optional<std::vector<std::string>> Segments(std::string_view raw) {
  // Starts with one empty segment, so the result is never empty and Route may look at the first
  // one. "keys/" gives "keys" and "", and the empty ID then ends in a 404.
  std::vector<std::string> out(1);
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '/') {
      out.emplace_back();
    } else if (raw[i] == '%') {
      // Both digits must be there: "a%2" is refused, while in "a%2F" the last digit sits at index
      // 3 of 4 and passes.
      if (i + 2 >= raw.size()) return std::nullopt;
      int hi = HexValue(raw[i + 1]), lo = HexValue(raw[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // For "%2F" this is 2 * 16 + 15 = 47, a slash that joins the current segment instead of
      // starting a new one.
      out.back() += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out.back() += raw[i];
    }
  }
  return out;
}

// True when the Accept header admits the service's JSON answers.
bool Acceptable(const std::string& accept) {
  if (accept.empty()) return true;
  size_t pos = 0;
  // The comparison includes the end, so a trailing comma gives one last empty range, which matches
  // nothing and ends the loop.
  while (pos <= accept.size()) {
    size_t comma = accept.find(',', pos);
    std::string range = accept.substr(pos, comma == std::string::npos ? comma : comma - pos);
    // Parameters such as q are dropped, so ranges are not ranked. "text/html,
    // Application/JSON;q=0.5" fails on its first range and is admitted on the second, once blanks
    // and upper case are gone.
    range = range.substr(0, range.find(';'));
    range.erase(std::remove_if(range.begin(), range.end(),
                               [](unsigned char ch) { return std::isspace(ch); }),
                range.end());
    range = LowerCase(range);
    if (range == kCollectionMediaType || range == "application/json" || range == "*/*" ||
        range == "application/*") {
      return true;
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return false;
}

// The request body as a JSON object; an empty body counts as {} where
// `empty_ok`. nullopt after refusing the request.
std::optional<json> Body(Call& c, bool empty_ok) {
  if (c.req.body.empty() && empty_ok) return json::object();
  // The last argument turns exceptions off; broken JSON comes back as a discarded value, which the
  // next test catches.
  json body = json::parse(c.req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    Refuse(c, Fail(400, "Bad Request: The request body must be a JSON object."));
    return std::nullopt;
  }
  return body;
}

// Reads an optional member of the given JSON type; false after refusing.
template <class T>
bool Member(Call& c, const json& obj, const char* name, T& out) {
  // A missing member leaves `out` alone, so whatever the caller put there is the default. The test
  // must also come first because indexing a const object requires the key to exist. An explicit
  // null counts as present and is refused for its type.
  if (!obj.contains(name)) return true;
  const json& v = obj[name];
  bool ok;
  if constexpr (std::is_same_v<T, bool>) {
    ok = v.is_boolean();
  } else if constexpr (std::is_same_v<T, std::string>) {
    ok = v.is_string();
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    ok = v.is_array() &&
         std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_string(); });
  } else {
    // Only whole numbers pass: 3 is accepted, while 3.0 is a floating-point value to the parser
    // and is refused.
    ok = v.is_number_integer();
  }
  if (!ok) {
    Refuse(c, Fail(400, std::string("Bad Request: \"") + name + "\" has the wrong type."));
    return false;
  }
  out = v.get<T>();
  return true;
}

// The single resource of a collection body whose metadata names one of
// `types`; nullopt after refusing.
std::optional<json> SingleResource(Call& c, const json& body,
                                   std::initializer_list<const char*> types) {
  const json* meta = body.contains("metadata") ? &body["metadata"] : nullptr;
  const json* resources = body.contains("resources") ? &body["resources"] : nullptr;
  if (!meta || !meta->is_object() || !resources || !resources->is_array()) {
    Refuse(c, Fail(400,
                   "Bad Request: The body must be a collection with \"metadata\" and "
                   "\"resources\"."));
    return std::nullopt;
  }
  std::string type = meta->value("collectionType", "");
  if (std::none_of(types.begin(), types.end(), [&](const char* t) { return type == t; })) {
    Refuse(c, Fail(400, "Bad Request: The collection type \"" + type + "\" is not accepted here."));
    return std::nullopt;
  }
  // The size is tested first, so the element at index 0 is not touched when the array is empty.
  if (resources->size() != 1 || !meta->contains("collectionTotal") ||
      (*meta)["collectionTotal"] != 1 || !(*resources)[0].is_object()) {
    Refuse(c, Fail(400,
                   "Bad Request: The collection must hold exactly one resource, and "
                   "\"collectionTotal\" must say 1."));
    return std::nullopt;
  }
  return (*resources)[0];
}

// The "Prefer" header as a flag: true for return=representation.
std::optional<bool> PreferRepresentation(Call& c) {
  // The empty optional means that the request was refused, and false means return=minimal. Callers
  // must test the optional itself before they look at its value.
  std::string prefer = c.req.get_header_value("Prefer");
  if (prefer.empty() || prefer == "return=minimal") return false;
  if (prefer == "return=representation") return true;
  Refuse(c, Fail(400, "Bad Request: Prefer must be return=minimal or return=representation."));
  return std::nullopt;
}

std::optional<size_t> Count(Call& c, const char* name, size_t fallback, size_t low, size_t high) {
  if (!c.req.has_param(name)) return fallback;
  std::string text = c.req.get_param_value(name);
  // At most nine digits fit an unsigned long on any platform, so std::stoul cannot overflow.
  // Checking each character also rules out the signs and leading blanks that std::stoul would
  // accept.
  bool digits =
      !text.empty() && text.size() < 10 &&
      std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  size_t value = digits ? std::stoul(text) : 0;
  if (!digits || value < low || value > high) {
    Refuse(c, Fail(400, std::string("Bad Request: \"") + name + "\" must be a whole number from " +
                            std::to_string(low) + " to " + std::to_string(high) + "."));
    return std::nullopt;
  }
  return value;
}

void ListKeys(Store& store, Call& c) {
  auto limit = Count(c, "limit", kDefaultLimit, 1, kMaxLimit);
  if (!limit) return;
  auto offset = Count(c, "offset", 0, 0, 1000000000);
  if (!offset) return;
  json resources = json::array();
  for (const auto& k : store.ListKeys(c.instance, *limit, *offset)) {
    resources.push_back(KeyJson(c, k, false));
  }
  // The total in the metadata is the number of keys on this page, not the number the instance
  // holds.
  Reply(c, 200, Collection(kKeyMediaType, resources));
}

void CreateKey(Store& store, Call& c) {
  auto body = Body(c, false);
  if (!body) return;
  auto resource = SingleResource(c, *body, {kKeyMediaType});
  if (!resource) return;
  NewKey key;
  std::string type, expiration;
  // The chain stops at the first member of the wrong type, so only one refusal is written. Members
  // the body lacks keep the defaults of NewKey.
  if (!Member(c, *resource, "type", type) || !Member(c, *resource, "name", key.name) ||
      !Member(c, *resource, "description", key.description) ||
      !Member(c, *resource, "extractable", key.extractable) ||
      !Member(c, *resource, "expirationDate", expiration) ||
      !Member(c, *resource, "payload", key.payload) ||
      !Member(c, *resource, "encryptionAlgorithm", key.encryption_algorithm) ||
      !Member(c, *resource, "lockerKeyId", key.locker_id) ||
      !Member(c, *resource, "importToken", key.import_token)) {
    return;
  }
  // A missing type leaves the string empty and is refused here as well.
  if (type != kKeyMediaType) {
    return Refuse(
        c, Fail(400, std::string("Bad Request: A key's \"type\" must be ") + kKeyMediaType + "."));
  }
  // An empty string counts as no expiration. Any other text must parse, so a mistyped date cannot
  // silently create a key that never expires.
  if (!expiration.empty()) {
    key.expiration = ParseTime(expiration);
    if (!key.expiration) {
      return Refuse(c, Fail(400, "Bad Request: \"expirationDate\" must be an RFC 3339 timestamp."));
    }
  }
  auto [created, err] = store.CreateKey(c.instance, key, c.actor);
  if (err) return Refuse(c, err);
  Reply(c, 201, Collection(kKeyMediaType, json::array({KeyJson(c, created, true)})));
}

void GetKey(Store& store, Call& c, const std::string& id) {
  auto [key, err] = store.GetKey(c.instance, id);
  if (err) return Refuse(c, err);
  Reply(c, 200, Collection(kKeyMediaType, json::array({KeyJson(c, key, true)})));
}

void DeleteKey(Store& store, Call& c, const std::string& id) {
  // Checked before the store is touched, so a bad Prefer header leaves the key in place.
  auto representation = PreferRepresentation(c);
  if (!representation) return;
  auto [key, err] = store.DeleteKey(c.instance, id);
  if (err) return Refuse(c, err);
  if (!*representation) {
    c.res.status = 204;
    return;
  }
  Reply(c, 200, Collection(kKeyMediaType, json::array({KeyJson(c, key, false)})));
}

void KeyAction(Store& store, Call& c, const std::string& id) {
  std::string action = c.req.get_param_value("action");
  if (action != "wrap" && action != "unwrap" && action != "rotate") {
    return Refuse(c,
                  Fail(400, "Bad Request: The query must name an action: wrap, unwrap or rotate."));
  }
  // An empty body is fine because every member is optional here; what a wrap, unwrap or rotate
  // call really needs is left to the store. All four members are checked for their type, including
  // those the action does not use.
  auto body = Body(c, true);
  if (!body) return;
  std::string plaintext, ciphertext, payload;
  std::vector<std::string> aad;
  if (!Member(c, *body, "plaintext", plaintext) || !Member(c, *body, "ciphertext", ciphertext) ||
      !Member(c, *body, "payload", payload) || !Member(c, *body, "aad", aad)) {
    return;
  }
  if (action == "wrap") {
    auto [wrapped, err] = store.Wrap(c.instance, id, plaintext, aad);
    if (err) return Refuse(c, err);
    json answer = json::object();
    if (!wrapped.plaintext.empty()) answer["plaintext"] = wrapped.plaintext;
    answer["ciphertext"] = wrapped.ciphertext;
    return Reply(c, 200, answer);
  }
  if (action == "unwrap") {
    auto [unwrapped, err] = store.Unwrap(c.instance, id, ciphertext, aad);
    if (err) return Refuse(c, err);
    return Reply(c, 200,
                 {{"plaintext", unwrapped.plaintext}, {"ciphertext", unwrapped.ciphertext}});
  }
  if (Error err = store.Rotate(c.instance, id, payload)) return Refuse(c, err);
  c.res.status = 204;
}

void GetPolicy(Store& store, Call& c, const std::string& id) {
  auto [policy, err] = store.GetPolicy(c.instance, id);
  if (err) return Refuse(c, err);
  json resources = json::array();
  // Without a policy the answer is still a 200, with an empty collection; only an error from the
  // store leads to a refusal.
  if (policy) resources.push_back(PolicyJson(c, id, *policy));
  Reply(c, 200, Collection(kPolicyMediaType, resources));
}

void SetPolicy(Store& store, Call& c, const std::string& id) {
  // Asks only whether the header was understood. With return=minimal the answer carries the policy
  // too.
  if (!PreferRepresentation(c)) return;
  auto body = Body(c, false);
  if (!body) return;
  // The client names the key collection type here; the policy type is as good.
  auto resource = SingleResource(c, *body, {kKeyMediaType, kPolicyMediaType});
  if (!resource) return;
  std::string type;
  if (!Member(c, *resource, "type", type)) return;
  if (type != kPolicyMediaType) {
    return Refuse(c, Fail(400, std::string("Bad Request: A policy's \"type\" must be ") +
                                   kPolicyMediaType + "."));
  }
  const json* rotation = resource->contains("rotation") ? &(*resource)["rotation"] : nullptr;
  // Presence has to be tested here, since Member accepts a missing member and would leave the
  // interval at 0.
  if (!rotation || !rotation->is_object() || !rotation->contains("interval_month")) {
    return Refuse(c, Fail(400,
                          "Bad Request: A rotation policy needs \"rotation\" with "
                          "\"interval_month\"."));
  }
  int64_t interval = 0;
  if (!Member(c, *rotation, "interval_month", interval)) return;
  // Squeezing the number before the cast keeps a huge one from wrapping: 4294967297 becomes 13,
  // where a cast to a 32-bit int would give 1. Values from 1 to 12 pass unchanged, and judging the
  // interval is left to the store.
  int months = static_cast<int>(std::clamp<int64_t>(interval, -1, 13));
  auto [policy, err] = store.SetPolicy(c.instance, id, months, c.actor);
  if (err) return Refuse(c, err);
  Reply(c, 200, Collection(kPolicyMediaType, json::array({PolicyJson(c, id, policy)})));
}

void CreateLocker(Store& store, Call& c) {
  auto body = Body(c, true);
  if (!body) return;
  int64_t max_retrievals = 0, expiration = 0;
  if (!Member(c, *body, "maxAllowedRetrievals", max_retrievals) ||
      !Member(c, *body, "expiration", expiration)) {
    return;
  }
  // Members the body lacks arrive as 0. The two numbers have the same type, so swapping them would
  // compile: the expiration goes first.
  auto [locker, err] = store.CreateLocker(c.instance, expiration, max_retrievals);
  if (err) return Refuse(c, err);
  Reply(c, 201, LockerMetadataJson(locker));
}

void RetrieveLocker(Store& store, Call& c, const std::string& id) {
  auto [locker, err] = store.RetrieveLocker(c.instance, id);
  if (err) return Refuse(c, err);
  // The PEM text of the public key is Base64-encoded as a whole, so a client has to decode the
  // payload once before it can read the PEM.
  Reply(c, 200,
        {{"id", locker.id},
         {"creationDate", FormatTime(locker.created)},
         {"expirationDate", FormatTime(locker.expires)},
         {"payload", Base64Encode(locker.public_key_pem)},
         {"importToken", locker.import_token}});
}

void ListLockers(Store& store, Call& c) {
  json list = json::array();
  for (const auto& l : store.Lockers(c.instance)) list.push_back(LockerMetadataJson(l));
  // A plain array, without the metadata that lists of keys and policies have.
  Reply(c, 200, list);
}

// The shape of the path is matched before the method, so a known path with a wrong method gives
// 405 and an unknown path 404.
void Route(Store& store, Call& c) {
  const auto& p = c.path;
  const std::string& m = c.req.method;
  auto not_allowed = [&] {
    Refuse(c, Fail(405, "Method Not Allowed: " + m + " is not served on this path."));
  };
  // The size test guards the access to the second segment. With an empty ID no branch for single
  // items matches, so the request ends in the 404 below.
  bool id_ok = p.size() >= 2 && !p[1].empty();
  if (p.size() == 1 && p[0] == "keys") {
    if (m == "GET") return ListKeys(store, c);
    if (m == "POST") return CreateKey(store, c);
    return not_allowed();
  }
  if (p.size() == 2 && p[0] == "keys" && id_ok) {
    if (m == "GET") return GetKey(store, c, p[1]);
    if (m == "DELETE") return DeleteKey(store, c, p[1]);
    if (m == "POST") return KeyAction(store, c, p[1]);
    return not_allowed();
  }
  if (p.size() == 3 && p[0] == "keys" && id_ok && p[2] == "policies") {
    if (m == "GET") return GetPolicy(store, c, p[1]);
    if (m == "PUT") return SetPolicy(store, c, p[1]);
    return not_allowed();
  }
  if (p.size() == 1 && p[0] == "lockers") {
    if (m == "GET") return ListLockers(store, c);
    if (m == "POST") return CreateLocker(store, c);
    return not_allowed();
  }
  if (p.size() == 2 && p[0] == "lockers" && id_ok) {
    if (m == "GET") return RetrieveLocker(store, c, p[1]);
    return not_allowed();
  }
  Refuse(c, Fail(404, "Not Found: No such resource."));
}

}  // namespace

// Puts the message where serviceErrorText in the client looks for it, in "errorMsg" of the first
// resource. It takes the bare response because Handle refuses requests before a Call exists.
void WriteServiceError(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  json body = {{"metadata",
                {{"collectionType", "application/vnd.zephra.error+json"}, {"collectionTotal", 1}}},
               {"resources", json::array({{{"errorMsg", message}}})}};
  res.set_content(body.dump(), "application/json");
}

Api::Api(Store& store, const TokenSigner& signer, std::string account_id)
    : store_(store), signer_(signer), account_id_(std::move(account_id)) {}

void Api::Handle(const httplib::Request& req, httplib::Response& res) const {
  std::string auth = req.get_header_value("Authorization");
  if (auth.empty()) {
    return WriteServiceError(
        res, 401, "Unauthorized: A bearer token in the Authorization header is required.");
  }
  std::optional<Claims> claims;
  // The scheme is compared without regard to case, and its seven characters include the blank. A
  // value with another scheme leaves the claims empty and gets the same 401 as an invalid token.
  if (LowerCase(auth.substr(0, 7)) == "bearer ") {
    claims = signer_.Verify(auth.substr(7), "access");
  }
  if (!claims) {
    return WriteServiceError(res, 401, "Unauthorized: The token is not valid or has expired.");
  }
  std::string instance = req.get_header_value(kInstanceHeader);
  if (instance.empty()) {
    return WriteServiceError(res, 400, "Bad Request: The meridex-instance header is required.");
  }
  if (!IsUuid(instance)) {
    return WriteServiceError(
        res, 400, "Bad Request: The meridex-instance header must hold an instance ID (a UUID).");
  }
  instance = LowerCase(instance);
  if (!Acceptable(req.get_header_value("Accept"))) {
    return WriteServiceError(res, 406,
                             std::string("Not Acceptable: Answers are ") + kCollectionMediaType +
                                 " or application/json.");
  }
  // Works on the raw target, because in a decoded path an escaped slash inside an ID would look
  // like a separator. The query is cut off first so that it cannot end up in the last segment.
  std::string_view target = req.target;
  target = target.substr(0, target.find('?'));
  // Handle must only be given targets that begin with kPrefix: its eight characters are removed
  // without being compared, and substr throws std::out_of_range if the path is shorter.
  auto path = Segments(target.substr(std::string_view(kPrefix).size()));
  if (!path) return WriteServiceError(res, 400, "Bad Request: The path is not correctly escaped.");
  Call call{req, res, instance, claims->iam_id, *path, account_id_};
  Route(store_, call);
}

}  // namespace emulator
