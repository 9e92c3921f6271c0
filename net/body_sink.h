#ifndef NET_BODY_SINK_H_
#define NET_BODY_SINK_H_

#include <cstddef>
#include <cstdint>

// Where a response body goes instead of the in-memory response: a file download writes each chunk
// on as it arrives, so that memory does not grow with the file. Called on the thread running the
// request, chunk by chunk in body order, only for a response with status 200; never after the
// request has returned.
class BodySink {
 public:
  virtual ~BodySink() = default;

  // Takes the next `size` bytes of the body. False ends the transfer as a write error; the sink
  // records why.
  virtual bool write(const uint8_t* data, size_t size) = 0;
};

#endif  // NET_BODY_SINK_H_
