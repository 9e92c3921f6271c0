#ifndef NET_BASE_API_JSON_H_
#define NET_BASE_API_JSON_H_

#include <memory>
#include <string>
#include <utility>

#include <rapidjson/document.h>

#include "net/curl_helper.h"

// What a response's envelope says, however it was read: the members of the root object that the
// status check looks at, each the first member of its name. A plain value.
struct ResponseEnvelope {
  // Whether the first "status" is a string or a number; `status` is then the number it stands for
  // (BaseAPIJson::kStatusUnusable for a string of another length than one, or a number that is not
  // a 32-bit integer).
  bool hasStatus = false;
  int status = 0;
  // "error" and "message" of the root, and of its "response" when it has one: empty unless that
  // member is a string, cut before a NUL character.
  std::string error;
  std::string message;
  bool hasResponse = false;
  std::string responseError;
  std::string responseMessage;
};

// A CURLHelper that reads the update service's JSON envelope: "status" (success when > 0),
// "error", "message" and the "response" payload. Threads: as CURLHelper.
class BaseAPIJson : public CURLHelper {
 public:
  // Status after a response with no usable "status".
  static constexpr int kStatusUnusable = -66;
  // Status after a response of unknown format.
  static constexpr int kStatusUnknownFormat = -65;

  explicit BaseAPIJson(std::shared_ptr<TransferShare> share = nullptr)
      : CURLHelper(std::move(share)) {}

  // Parses the last response (up to its first NUL byte) into `document` and checks its envelope.
  // Malformed JSON, or nesting deeper than kMaxJsonNesting, returns false with status 0 and no
  // record.
  bool parseResponse(rapidjson::Document& document);
  // Reads the envelope of `root` into status and the texts; true when status > 0.
  bool checkResponseStatus(const rapidjson::Value& root);
  // The same for an envelope read otherwise (the file list's, as it streams in).
  bool checkResponseStatus(const ResponseEnvelope& envelope);
  // Status kStatusUnknownFormat with its error text and record; always false.
  bool errorJsonFormatChanged();

  int status() const { return status_; }
  const std::string& errorText() const { return error_text_; }
  const std::string& messageText() const { return message_text_; }

 protected:
  // What parseResponse does before it parses: status 0 and no error text (the message stays).
  void beginResponse() {
    status_ = 0;
    error_text_.clear();
  }

 private:
  int status_ = 0;
  std::string error_text_;
  std::string message_text_;
};

#endif  // NET_BASE_API_JSON_H_
