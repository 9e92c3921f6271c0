/*
 * Reads typed members out of parsed JSON: both getters first give their output a default, then
 * replace it only when FindJsonMember yields a value of the wanted type.
 */
#include "net/json_lookup.h"

const rapidjson::Value* FindJsonMember(const rapidjson::Value& object, const char* key) {
  if (!object.IsObject())
    return nullptr;
  // RapidJSON asserts when FindMember is called on a value that is not an object, hence the check
  // above.
  const auto member = object.FindMember(key);
  return member == object.MemberEnd() ? nullptr : &member->value;
}

bool getJsonBool(const rapidjson::Value& object, const char* key, bool& flag) {
  flag = true;
  const rapidjson::Value* value = FindJsonMember(object, key);
  if (!value || !value->IsBool())
    return false;
  flag = value->GetBool();
  return true;
}

bool getJsonString(const rapidjson::Value& object, const char* key, std::string& text) {
  text.clear();
  const rapidjson::Value* value = FindJsonMember(object, key);
  if (!value || !value->IsString())
    return false;
  text = value->GetString();
  return true;
}
