#pragma once

#include <array>
#include <span>

namespace tavelo {

// Fills `out` from the OS's secure generator; the process aborts when there is none, since no
// token or id could be drawn safely.
void fill_random(std::span<unsigned char> out);

// The 16 bytes of a random UUID version 4 (RFC 4122 variant).
[[nodiscard]] std::array<unsigned char, 16> random_uuid_v4_bytes();

}  // namespace tavelo
