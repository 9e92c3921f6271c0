#ifndef NET_JSON_LOOKUP_H_
#define NET_JSON_LOOKUP_H_

#include <string>

#include <rapidjson/document.h>

// Member lookups of the service's documents. A value that is not an object has no members. Any
// thread.

// `flag` = the boolean member `key`; true when it is missing or not a boolean. Returns whether it
// was found as a boolean.
bool getJsonBool(const rapidjson::Value& object, const char* key, bool& flag);

// `text` = the string member `key` up to its first NUL; empty when it is missing or not a string.
// Returns whether it was found as a string.
bool getJsonString(const rapidjson::Value& object, const char* key, std::string& text);

// The first member named `key`, or null.
const rapidjson::Value* FindJsonMember(const rapidjson::Value& object, const char* key);

#endif  // NET_JSON_LOOKUP_H_
