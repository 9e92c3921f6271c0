#ifndef SERVICE_FILE_STREAM_BODY_H_
#define SERVICE_FILE_STREAM_BODY_H_

#include <cstdint>
#include <memory>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <boost/system/error_code.hpp>

// A response body read from an open file while it is sent, 64 KiB at a time, so that no file is
// ever held in memory whole. (Beast's file_body reads 4 KiB at a time, and each read then leaves
// as its own small TLS record.) The length is the file's size when it was opened; a file that
// shrinks while being sent ends the transfer with an error, one that grows is sent as it was.
struct FileStreamBody {
  static constexpr size_t kChunkBytes = 64 * 1024;

  // Owns the descriptor. Move only.
  class value_type {
   public:
    value_type() = default;
    value_type(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~value_type();
    value_type(value_type&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
    value_type& operator=(value_type&& other) noexcept;
    value_type(const value_type&) = delete;
    value_type& operator=(const value_type&) = delete;

    int fd() const { return fd_; }
    uint64_t size() const { return size_; }

   private:
    int fd_ = -1;
    uint64_t size_ = 0;
  };

  static uint64_t size(const value_type& body) { return body.size(); }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(boost::beast::http::header<isRequest, Fields>&, value_type& body)
        : body_(body), remaining_(body.size()) {}

    void init(boost::system::error_code& ec);
    boost::optional<std::pair<const_buffers_type, bool>> get(boost::system::error_code& ec);

   private:
    value_type& body_;
    uint64_t remaining_;
    std::unique_ptr<char[]> buffer_;
  };
};

#endif  // SERVICE_FILE_STREAM_BODY_H_
