/*
 * Turns the bytes of a finished request into a JSON document and judges its envelope.
 * parseResponse resets the status, cuts and parses the text, then hands the root to
 * checkResponseStatus, which fills the status and texts that the accessors return. A caller that
 * finds the payload unusable afterwards replaces that verdict through errorJsonFormatChanged.
 */
#include "net/base_api_json.h"

#include <cstring>

#include "diagnostics/log_record.h"
#include "net/json_lookup.h"
#include "net/json_nesting.h"

bool BaseAPIJson::parseResponse(rapidjson::Document& document) {
  status_ = 0;
  error_text_.clear();
  const char* text = reinterpret_cast<const char*>(response());
  size_t size = responseSize();
  if (const void* nul = size ? std::memchr(text, '\0', size) : nullptr)
    size = static_cast<const char*>(nul) - text;
  // This check comes before the parse because RapidJSON's default parser recurses for each level,
  // so deep nesting would use up the stack.
  if (!JsonNestingWithin(text, size, kMaxJsonNesting))
    return false;
  // An empty response may have a null data pointer; the empty text stands in for it and ends as a
  // parse error.
  document.Parse(size ? text : "", size);
  if (document.HasParseError())
    return false;
  return checkResponseStatus(document);
}

bool BaseAPIJson::checkResponseStatus(const rapidjson::Value& root) {
  status_ = kStatusUnusable;
  const rapidjson::Value* status = FindJsonMember(root, "status");
  if (!status || !(status->IsString() || status->IsNumber()))
    return false;
  if (status->IsString()) {
    // "1" gives 1 and "0" gives 0, a failure; "12" leaves kStatusUnusable.
    if (status->GetStringLength() == 1)
      status_ = status->GetString()[0] - '0';
  } else if (status->IsInt()) {
    status_ = status->GetInt();
  }
  // A number that is not a 32-bit integer is as unusable as a string of the wrong length.
  const bool failed = status_ <= 0;

  getJsonString(root, "error", error_text_);
  getJsonString(root, "message", message_text_);
  if (const rapidjson::Value* response = FindJsonMember(root, "response")) {
    // Texts at the root win; those inside "response" only fill gaps.
    if (error_text_.empty())
      getJsonString(*response, "error", error_text_);
    if (message_text_.empty())
      getJsonString(*response, "message", message_text_);
  }
  if (failed)
    LOG_ERROR("BaseAPIJson::checkResponseStatus") << "Request status: " << status_;
  if (!error_text_.empty())
    LOG_ERROR("BaseAPIJson::checkResponseStatus") << "Request error: " << error_text_;
  return !failed;
}

bool BaseAPIJson::errorJsonFormatChanged() {
  status_ = kStatusUnknownFormat;
  error_text_ = "Error: response have unknown format";
  LOG_ERROR("BaseAPIJson::errorJsonFormatChanged") << "Json parse error: " << error_text_;
  return false;
}
