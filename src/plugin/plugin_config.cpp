/*
 * Words the error for a setting of the wrong type, naming the stored value's kind through
 * KindName.
 */
#include "plugin/plugin_config.h"

#include "platform/fmt.h"

namespace plugin {

std::string KindName(const PluginConfig::Value& value) {
  switch (value.type()) {
    case PluginConfig::Value::value_t::boolean:
      return "bool";
    // The three number forms share one name, so a stored 5 and a stored 2.5 are both reported as
    // "float64".
    case PluginConfig::Value::value_t::number_integer:
    case PluginConfig::Value::value_t::number_unsigned:
    case PluginConfig::Value::value_t::number_float:
      return "float64";
    case PluginConfig::Value::value_t::string:
      return "string";
    case PluginConfig::Value::value_t::array:
      return "[]interface {}";
    case PluginConfig::Value::value_t::object:
      return "map[string]interface {}";
    case PluginConfig::Value::value_t::binary:  // a number kept as its literal
      return platform::json::IsNumber(value) ? "float64" : "<nil>";
    // Null lands here, as does any kind not listed above.
    default:
      return "<nil>";
  }
}

std::string PluginConfigInvalidTypeError::Error() const {
  return platform::Sprintf(
      "plugin config: invalid type of value for key '%s', expected type %s, but got %s", Key,
      ExpectedType, KindName(Value));
}

}  // namespace plugin
