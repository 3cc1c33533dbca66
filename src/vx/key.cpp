#include "vx/key.h"

#include "vx/json_fields.h"

namespace vx {

using platform::json::FieldReader;
using platform::json::Record;

// The order of these statements is the order of the keys in the body, which the tests compare as
// text.
Record Key::ToJSON() const {
  Record out = Record::object();
  PutNotEmpty(out, "id", ID);
  PutNotEmpty(out, "name", Name);
  PutNotEmpty(out, "description", Description);
  PutNotEmpty(out, "type", Type);
  PutNotEmpty(out, "Tags", Tags);
  PutNotEmpty(out, "algorithmType", AlgorithmType);
  PutNotEmpty(out, "createdBy", CreatedBy);
  PutNotEmpty(out, "creationDate", CreationDate);
  // Written directly because false carries meaning. Passed to PutNotEmpty, it would convert to int
  // 0 and be left out.
  out["extractable"] = Extractable;
  PutNotEmpty(out, "expirationDate", Expiration);
  PutNotEmpty(out, "payload", Payload);
  // A state of 0 is left out like an empty text, so the written body does not tell it from an
  // unset one.
  PutNotEmpty(out, "state", State);
  PutNotEmpty(out, "encryptionAlgorithm", EncryptionAlgorithm);
  PutNotEmpty(out, "lockerKeyId", LockerKeyId);
  PutNotEmpty(out, "importToken", ImportToken);
  PutNotEmpty(out, "crn", CRN);
  return out;
}

void Key::ReadJSON(FieldReader& r) {
  r.Read("id", &ID);
  r.Read("name", &Name);
  r.Read("description", &Description);
  r.Read("type", &Type);
  r.Read("Tags", &Tags);
  r.Read("algorithmType", &AlgorithmType);
  r.Read("createdBy", &CreatedBy);
  r.Read("creationDate", &CreationDate);
  r.Read("extractable", &Extractable);
  r.Read("expirationDate", &Expiration);
  r.Read("payload", &Payload);
  r.ReadInt("state", &State);
  r.Read("encryptionAlgorithm", &EncryptionAlgorithm);
  r.Read("lockerKeyId", &LockerKeyId);
  r.Read("importToken", &ImportToken);
  r.Read("crn", &CRN);
}

Record KeysMetadata::ToJSON() const {
  Record out = Record::object();
  out["collectionType"] = CollectionType;
  out["collectionTotal"] = NumberOfKeys;
  return out;
}

void KeysMetadata::ReadJSON(FieldReader& r) {
  r.Read("collectionType", &CollectionType);
  r.ReadInt("collectionTotal", &NumberOfKeys);
}

Record Keys::ToJSON() const {
  Record out = Record::object();
  out["metadata"] = Metadata.ToJSON();
  // Inside this struct, Keys names the member. A member may share its struct's name only while the
  // struct declares no constructor.
  out["resources"] = ListJSON(Keys);
  return out;
}

void Keys::ReadJSON(FieldReader& r) {
  r.Object("metadata", "KeysMetadata", "vx.KeysMetadata",
           [this](FieldReader& m) { Metadata.ReadJSON(m); });
  r.Array(
      "resources", "Key", "vx.Key",
      [this](size_t count) {
        Keys.emplace();
        Keys->reserve(count);
      },
      [this](FieldReader& k, size_t) { Keys->emplace_back().ReadJSON(k); },
      [this] { Keys.reset(); });
}

// With every field empty this yields "{}", which is what a rotation without a payload sends.
Record KeysActionRequest::ToJSON() const {
  Record out = Record::object();
  PutNotEmpty(out, "plaintext", PlainText);
  PutNotEmpty(out, "aad", AAD);
  PutNotEmpty(out, "ciphertext", CipherText);
  PutNotEmpty(out, "payload", Payload);
  return out;
}

void KeysActionRequest::ReadJSON(FieldReader& r) {
  r.Read("plaintext", &PlainText);
  r.Read("aad", &AAD);
  r.Read("ciphertext", &CipherText);
  r.Read("payload", &Payload);
}

}  // namespace vx
