#ifndef TESTS_SUPPORT_LOG_CAPTURE_H_
#define TESTS_SUPPORT_LOG_CAPTURE_H_

#include <string>
#include <vector>

// Reads the records that reached the capturing logging module (the tests' lib/logging.so). Records
// are pushed text with the header; titles come as "TITLE:<text>". Construction drops what was
// logged before it. Any thread.
class LogCapture {
 public:
  LogCapture();

  // Every record since construction or the last take(), in arrival order.
  std::vector<std::string> take();

  // The messages (the text after "]: ") of the records taken now whose header names `function`.
  std::vector<std::string> messagesOf(const std::string& function);

  // True when a record taken now contains `text`.
  bool contains(const std::string& text);

 private:
  std::vector<std::string> kept_;
};

// The message part of a record: everything after the header's "]: ".
std::string RecordMessage(const std::string& record);

#endif  // TESTS_SUPPORT_LOG_CAPTURE_H_
