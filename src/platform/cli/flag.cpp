/*
 * Connects flags to variables owned by the caller. Each value class keeps a plain pointer, writes
 * parsed text through it in Set and reads it back in String, so the variable must outlive the
 * flag. The type word links these classes to Flag, which picks its zero-value test by it.
 */
#include "platform/cli/flag.h"

#include <string>

#include "platform/strconv.h"

namespace platform::cli {
namespace {

class stringValue : public Value {
 public:
  explicit stringValue(std::string* target) : target_(target) {}
  std::string String() const override { return *target_; }
  error Set(const std::string& text) override {
    *target_ = text;
    return nullptr;
  }
  std::string Type() const override { return "string"; }

 private:
  std::string* target_;
};

class boolValue : public Value {
 public:
  explicit boolValue(bool* target) : target_(target) {}
  std::string String() const override { return *target_ ? "true" : "false"; }
  error Set(const std::string& text) override {
    auto [value, err] = ParseBool(text);
    // Returning here leaves the variable as it was when the text is no boolean.
    if (err) return err;
    *target_ = value;
    return nullptr;
  }
  std::string Type() const override { return "bool"; }

 private:
  bool* target_;
};

class intValue : public Value {
 public:
  explicit intValue(int64_t* target) : target_(target) {}
  std::string String() const override { return std::to_string(*target_); }
  error Set(const std::string& text) override {
    // Base 0 takes the base from the prefix, so "0x10" gives 16.
    auto [value, err] = ParseInt(text, 0, 64);
    if (err) return err;
    *target_ = value;
    return nullptr;
  }
  std::string Type() const override { return "int"; }

 private:
  int64_t* target_;
};

}  // namespace

std::unique_ptr<Value> NewStringValue(std::string* target) {
  return std::make_unique<stringValue>(target);
}

std::unique_ptr<Value> NewBoolValue(bool* target) { return std::make_unique<boolValue>(target); }

std::unique_ptr<Value> NewIntValue(int64_t* target) { return std::make_unique<intValue>(target); }

// Compares texts, so an int default of "1" is listed and "0" is not.
bool Flag::DefaultIsZeroValue() const {
  const std::string type = value->Type();
  if (type == "bool") return def_value == "false";
  if (type == "int") return def_value == "0";
  return def_value.empty();
}

}  // namespace platform::cli
