/*
 * Streams a section of an open file into an HTTP message, one buffer at a time. Beast calls init
 * first and then get until nothing more is due; the writer tracks position and remaining bytes,
 * while the body owns the descriptor. Each returned buffer points into the writer's storage, which
 * the next get overwrites.
 */
#include "service/file_stream_body.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>
#include <boost/beast/http/error.hpp>

FileStreamBody::value_type::~value_type() {
  if (fd_ >= 0)
    ::close(fd_);
}

FileStreamBody::value_type& FileStreamBody::value_type::operator=(value_type&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0)
      ::close(fd_);
    // Leaving -1 behind keeps the source's destructor from closing a descriptor that now belongs
    // to this object.
    fd_ = std::exchange(other.fd_, -1);
    offset_ = other.offset_;
    size_ = other.size_;
  }
  return *this;
}

void FileStreamBody::writer::init(boost::system::error_code& ec) {
  ec = {};
  if (body_.fd() < 0) {
    ec = boost::system::errc::make_error_code(boost::system::errc::bad_file_descriptor);
    return;
  }
  buffer_.reset(new char[kChunkBytes]);
}

boost::optional<std::pair<FileStreamBody::writer::const_buffers_type, bool>>
FileStreamBody::writer::get(boost::system::error_code& ec) {
  ec = {};
  if (remaining_ == 0)
    return boost::none;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(remaining_, kChunkBytes));
  ssize_t got;
  do {
    got = ::pread(body_.fd(), buffer_.get(), want, static_cast<off_t>(position_));
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    ec = boost::system::error_code(errno, boost::system::generic_category());
    return boost::none;
  }
  if (got == 0) {
    // The file became shorter than the Content-Length already sent.
    ec = boost::beast::http::error::partial_message;
    return boost::none;
  }
  position_ += static_cast<uint64_t>(got);
  remaining_ -= static_cast<uint64_t>(got);
  // The flag says whether more follows. With full reads, a body of 100000 bytes gives 65536 with
  // true, then 34464 with false; a short read only adds another round.
  return {{const_buffers_type(buffer_.get(), static_cast<size_t>(got)), remaining_ > 0}};
}
