#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/timetext.h"

namespace vx {

// The media type of a key, written both as a key's type and as the type of
// a key collection.
inline constexpr char kKeyMediaType[] = "application/vnd.zephra.kms.key+json";

// One key. ToJSON writes the keys in field order, each only when not empty
// (a timestamp when present), "extractable" always.
struct Key {
  std::string ID;                              // "id"
  std::string Name;                            // "name"
  std::string Description;                     // "description"
  std::string Type;                            // "type"
  std::vector<std::string> Tags;               // "Tags"
  std::string AlgorithmType;                   // "algorithmType"
  std::string CreatedBy;                       // "createdBy"
  std::optional<platform::Time> CreationDate;  // "creationDate"
  bool Extractable = false;                    // "extractable"; false marks a root key
  std::optional<platform::Time> Expiration;    // "expirationDate"
  std::string Payload;                         // "payload"
  int64_t State = 0;                           // "state"
  std::string EncryptionAlgorithm;             // "encryptionAlgorithm"
  std::string LockerKeyId;                     // "lockerKeyId"
  std::string ImportToken;                     // "importToken"
  std::string CRN;                             // "crn"

  platform::json::Record ToJSON() const;
  void ReadJSON(platform::json::FieldReader& r);
};

struct KeysMetadata {
  std::string CollectionType;  // "collectionType"
  int64_t NumberOfKeys = 0;    // "collectionTotal"

  platform::json::Record ToJSON() const;
  void ReadJSON(platform::json::FieldReader& r);
};

// A collection of keys. An answer without "resources" leaves Keys unset,
// which writes as null; an empty list writes as [].
struct Keys {
  KeysMetadata Metadata;                 // "metadata"
  std::optional<std::vector<Key>> Keys;  // "resources"

  platform::json::Record ToJSON() const;
  void ReadJSON(platform::json::FieldReader& r);
};

// The body of a key action and the record its answer is decoded into; each
// key is written only when not empty. The texts travel as given (base64 in
// practice), never decoded.
struct KeysActionRequest {
  std::string PlainText;         // "plaintext"
  std::vector<std::string> AAD;  // "aad"
  std::string CipherText;        // "ciphertext"
  std::string Payload;           // "payload"

  platform::json::Record ToJSON() const;
  void ReadJSON(platform::json::FieldReader& r);
};

}  // namespace vx
