/*
 * Decides from the ELF header alone whether bytes look like a program for this machine. The
 * expected machine, class and byte order are fixed when this program is built, and a mismatch in
 * one of them gives the same refusal.
 */
#include "distribution/program_format.h"

#include <elf.h>

#include <bit>
#include <cstddef>
#include <cstring>

namespace tavelo::distribution {
namespace {

#if defined(__x86_64__)
constexpr std::uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr std::uint16_t kMachine = EM_386;
#elif defined(__arm__)
constexpr std::uint16_t kMachine = EM_ARM;
#elif defined(__riscv)
constexpr std::uint16_t kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr std::uint16_t kMachine = EM_PPC64;
#elif defined(__s390x__)
constexpr std::uint16_t kMachine = EM_S390;
#else
#error "The update check does not know this machine's ELF machine number."
#endif

// Follows this build's pointer size, not the kernel's: a 32-bit build on a 64-bit system expects
// 32-bit packages.
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kData =
    std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

}  // namespace

Result<void> check_program_format(std::span<const std::uint8_t> bytes) {
  const auto refused = fail("The update package is not a program for this machine.");
  // e_type and e_machine sit at the same offsets in both classes.
  static_assert(offsetof(Elf32_Ehdr, e_machine) == offsetof(Elf64_Ehdr, e_machine));
  const std::size_t header = kClass == ELFCLASS64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
  // The size test must stay first, as it keeps the later reads inside `bytes`. A 64-bit header
  // takes 64 bytes, a 32-bit one 52.
  if (bytes.size() < header || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
      bytes[EI_CLASS] != kClass || bytes[EI_DATA] != kData || bytes[EI_VERSION] != EV_CURRENT) {
    return refused;
  }
  // Same byte order as ours, so a plain copy reads the fields.
  std::uint16_t type = 0, machine = 0;
  // Copied rather than cast, since the span promises no alignment.
  std::memcpy(&type, bytes.data() + offsetof(Elf64_Ehdr, e_type), sizeof type);
  std::memcpy(&machine, bytes.data() + offsetof(Elf64_Ehdr, e_machine), sizeof machine);
  // Position-independent executables carry ET_DYN, so that type has to pass; a shared library
  // therefore passes too.
  if ((type != ET_EXEC && type != ET_DYN) || machine != kMachine) return refused;
  return {};
}

}  // namespace tavelo::distribution
