#pragma once

#include <cstdint>
#include <span>

#include "common/result.h"

namespace tavelo::distribution {

// Whether `bytes` start as an executable this machine runs: an ELF file of the running
// program's class, byte order and machine, of type executable or shared object.
[[nodiscard]] Result<void> check_program_format(std::span<const std::uint8_t> bytes);

}  // namespace tavelo::distribution
