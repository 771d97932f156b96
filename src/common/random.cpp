/*
 * Fills buffers from getrandom and shapes 16 such bytes into a version 4 UUID, where six bits are
 * fixed and 122 stay random.
 */
#include "common/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace tavelo {

void fill_random(std::span<unsigned char> out) {
  unsigned char* next = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    // getrandom may deliver fewer bytes than asked, so pointer and count advance by what arrived.
    const ssize_t got = ::getrandom(next, left, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::abort();
    }
    next += got;
    left -= static_cast<std::size_t>(got);
  }
}

std::array<unsigned char, 16> random_uuid_v4_bytes() {
  std::array<unsigned char, 16> bytes;
  fill_random(bytes);
  // For example, 0xab becomes 0x4b here, and 0xff in byte 8 becomes 0xbf.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  return bytes;
}

}  // namespace tavelo
