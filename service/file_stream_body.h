#ifndef SERVICE_FILE_STREAM_BODY_H_
#define SERVICE_FILE_STREAM_BODY_H_

#include <cassert>
#include <cstdint>
#include <memory>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <boost/system/error_code.hpp>

// A response body read from an open file while it is sent, 64 KiB at a time, so that no file is
// ever held in memory whole. (Beast's file_body reads 4 KiB at a time, and each read then leaves
// as its own small TLS record.) The body is `length` bytes from `offset`, both worked out from the
// file's size when it was opened; a file that shrinks below that part while being sent ends the
// transfer with an error, one that grows is sent as it was. Reads are positioned (pread), so the
// descriptor's own offset does not matter.
struct FileStreamBody {
  static constexpr size_t kChunkBytes = 64 * 1024;

  // Owns the descriptor. Move only.
  class value_type {
   public:
    value_type() = default;
    value_type(int fd, uint64_t offset, uint64_t length)
        : fd_(fd), offset_(offset), size_(length) {}
    ~value_type();
    value_type(value_type&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), offset_(other.offset_), size_(other.size_) {}
    value_type& operator=(value_type&& other) noexcept;
    value_type(const value_type&) = delete;
    value_type& operator=(const value_type&) = delete;

    // Narrows the body to `length` bytes from `offset`, a part of what it held.
    void selectPart(uint64_t offset, uint64_t length) {
      assert(offset <= size_ && length <= size_ - offset);
      offset_ += offset;
      size_ = length;
    }

    int fd() const { return fd_; }
    uint64_t offset() const { return offset_; }
    // The bytes to send: the body's length, not the file's.
    uint64_t size() const { return size_; }

   private:
    int fd_ = -1;
    uint64_t offset_ = 0;
    uint64_t size_ = 0;
  };

  static uint64_t size(const value_type& body) { return body.size(); }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(boost::beast::http::header<isRequest, Fields>&, value_type& body)
        : body_(body), position_(body.offset()), remaining_(body.size()) {}

    void init(boost::system::error_code& ec);
    boost::optional<std::pair<const_buffers_type, bool>> get(boost::system::error_code& ec);

   private:
    value_type& body_;
    uint64_t position_;
    uint64_t remaining_;
    std::unique_ptr<char[]> buffer_;
  };
};

#endif  // SERVICE_FILE_STREAM_BODY_H_
