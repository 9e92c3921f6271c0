/*
 * Turns a JSON reply into a status number and two texts, and decides whether the request
 * succeeded. parseResponse screens and parses the bytes, then passes the root to the
 * checkResponseStatus overload that gathers an envelope. The other overload alone judges
 * envelopes, so one filled in elsewhere gets the same verdict.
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
  // Must precede Parse, whose default mode recurses per nesting level and could exhaust the stack.
  if (!JsonNestingWithin(text, size, kMaxJsonNesting))
    return false;
  document.Parse(size ? text : "", size);
  if (document.HasParseError())
    return false;
  return checkResponseStatus(document);
}

bool BaseAPIJson::checkResponseStatus(const rapidjson::Value& root) {
  ResponseEnvelope envelope;
  const rapidjson::Value* status = FindJsonMember(root, "status");
  envelope.hasStatus = status && (status->IsString() || status->IsNumber());
  envelope.status = kStatusUnusable;
  if (envelope.hasStatus && status->IsString()) {
    // "1" gives 1 and "0" gives 0, a failure; "10" has two characters and stays kStatusUnusable.
    if (status->GetStringLength() == 1)
      envelope.status = status->GetString()[0] - '0';
  } else if (envelope.hasStatus && status->IsInt()) {
    envelope.status = status->GetInt();
  }
  getJsonString(root, "error", envelope.error);
  getJsonString(root, "message", envelope.message);
  if (const rapidjson::Value* response = FindJsonMember(root, "response")) {
    envelope.hasResponse = true;
    getJsonString(*response, "error", envelope.responseError);
    getJsonString(*response, "message", envelope.responseMessage);
  }
  return checkResponseStatus(envelope);
}

bool BaseAPIJson::checkResponseStatus(const ResponseEnvelope& envelope) {
  status_ = kStatusUnusable;
  // Returns before the texts are assigned, so they keep their earlier values.
  if (!envelope.hasStatus)
    return false;
  status_ = envelope.status;
  // A number that is not a 32-bit integer is as unusable as a string of the wrong length.
  const bool failed = status_ <= 0;

  error_text_ = envelope.error;
  message_text_ = envelope.message;
  // Each text falls back separately: a root error can be paired with the nested message.
  if (envelope.hasResponse) {
    if (error_text_.empty())
      error_text_ = envelope.responseError;
    if (message_text_.empty())
      message_text_ = envelope.responseMessage;
  }
  if (failed)
    LOG_ERROR("BaseAPIJson::checkResponseStatus") << "Request status: " << status_;
  // Independent of the verdict: status 1 with an error text is logged, yet returns true.
  if (!error_text_.empty())
    LOG_ERROR("BaseAPIJson::checkResponseStatus") << "Request error: " << error_text_;
  return !failed;
}

bool BaseAPIJson::errorJsonFormatChanged() {
  // message_text_ is left as it was.
  status_ = kStatusUnknownFormat;
  error_text_ = "Error: response have unknown format";
  LOG_ERROR("BaseAPIJson::errorJsonFormatChanged") << "Json parse error: " << error_text_;
  return false;
}
