#ifndef SERVICE_MD5_DIGEST_H_
#define SERVICE_MD5_DIGEST_H_

#include <string>
#include <string_view>

// MD5 digests as 32 lower-case hexadecimal digits, through OpenSSL's EVP interface. Any thread.

std::string Md5Hex(std::string_view bytes);

// Digest of everything readable from `fd`, from its current position to its end. False when a
// read fails.
bool Md5HexOfFile(int fd, std::string* hex);

#endif  // SERVICE_MD5_DIGEST_H_
