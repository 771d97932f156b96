// Loaded into Janus only (LD_PRELOAD): getifaddrs answers the loopback interface without its
// loopback flag, so Janus gathers ICE candidates on 127.0.0.1 and call media stays on loopback
// where no private network namespace with another loopback address can be made.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>

int getifaddrs(struct ifaddrs** list) {
  static int (*real)(struct ifaddrs**);
  if (!real) real = (int (*)(struct ifaddrs**))dlsym(RTLD_NEXT, "getifaddrs");
  if (!real) return -1;
  const int result = real(list);
  if (result == 0) {
    for (struct ifaddrs* entry = *list; entry; entry = entry->ifa_next) entry->ifa_flags &= ~IFF_LOOPBACK;
  }
  return result;
}
