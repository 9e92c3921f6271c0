#ifndef NET_BODY_SINK_H_
#define NET_BODY_SINK_H_

#include <cstddef>
#include <cstdint>

// Where a response body goes instead of the in-memory response: a file download writes each chunk
// on as it arrives, so that memory does not grow with the file. Called on the thread running the
// request, only for a response with status 200 (the whole file) or, when a part was asked for, 206
// (the part): begin once, then write chunk by chunk in body order; never after the request has
// returned.
class BodySink {
 public:
  virtual ~BodySink() = default;

  // Where in the file the body starts: 0 for the whole file, else the first byte of the part the
  // server sends. Called before the first chunk, and for an empty body too. False refuses the body
  // (a part that does not start where the sink can continue): the transfer ends as a write error.
  virtual bool begin(uint64_t offset) { return offset == 0; }
  // The whole file's size, as the answer announces it (a part's Content-Range, or the
  // Content-Length of a whole, uncompressed body): called just before begin, and not for an answer
  // that announces none. For what is shown of the download only; the body's own bytes decide.
  virtual void announce(uint64_t fileSize) { (void)fileSize; }
  // Takes the next `size` bytes of the body. False ends the transfer as a write error; the sink
  // records why.
  virtual bool write(const uint8_t* data, size_t size) = 0;
};

#endif  // NET_BODY_SINK_H_
