#include "support/test_host_names.h"

#include <dlfcn.h>
#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace tavelo::testing {

struct TestHostName::Entry {
  std::string name;
  std::vector<std::string> addresses;
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
  std::atomic<int> started{0};
};

namespace {

using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

// The next getaddrinfo after this program's own: the C library's (or a sanitizer's in front
// of it).
Lookup system_lookup() {
  static const auto next = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
  return next;
}

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<TestHostName::Entry>> entries;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

std::shared_ptr<TestHostName::Entry> find(const char* name) {
  auto& names = registry();
  std::lock_guard lock(names.mutex);
  for (const auto& entry : names.entries) {
    if (entry->name == name) return entry;
  }
  return nullptr;
}

// Never longer than this, so a test that forgets to release cannot wedge its program.
constexpr auto kLongestHold = std::chrono::seconds(30);

int resolve(TestHostName::Entry& entry, const char* service, const addrinfo* hints,
            addrinfo** out) {
  ++entry.started;
  {
    std::unique_lock lock(entry.mutex);
    entry.released.wait_for(lock, kLongestHold, [&entry] { return !entry.held; });
  }
  addrinfo numeric = hints ? *hints : addrinfo{};
  numeric.ai_flags = (numeric.ai_flags | AI_NUMERICHOST) & ~AI_CANONNAME;
  addrinfo* head = nullptr;
  addrinfo** tail = &head;
  for (const auto& address : entry.addresses) {
    addrinfo* part = nullptr;
    if (system_lookup()(address.c_str(), service, &numeric, &part) != 0) continue;
    *tail = part;
    while (*tail) tail = &(*tail)->ai_next;
  }
  if (!head) return EAI_NONAME;
  *out = head;  // every node its own allocation, as freeaddrinfo expects
  return 0;
}

}  // namespace

TestHostName::TestHostName(std::string name, std::vector<std::string> addresses)
    : entry_(std::make_shared<Entry>()) {
  entry_->name = std::move(name);
  entry_->addresses = std::move(addresses);
  auto& names = registry();
  std::lock_guard lock(names.mutex);
  names.entries.push_back(entry_);
}

TestHostName::~TestHostName() {
  release();
  auto& names = registry();
  std::lock_guard lock(names.mutex);
  std::erase(names.entries, entry_);
}

void TestHostName::hold() {
  std::lock_guard lock(entry_->mutex);
  entry_->held = true;
}

void TestHostName::release() {
  {
    std::lock_guard lock(entry_->mutex);
    entry_->held = false;
  }
  entry_->released.notify_all();
}

int TestHostName::lookups_started() const { return entry_->started.load(); }

}  // namespace tavelo::testing

// This program's getaddrinfo: being defined in the executable, it comes before the C library's
// for every library, libcurl's resolver thread included.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** out) noexcept {
  if (node) {
    if (auto entry = tavelo::testing::find(node))
      return tavelo::testing::resolve(*entry, service, hints, out);
  }
  const auto next = tavelo::testing::system_lookup();
  return next ? next(node, service, hints, out) : EAI_SYSTEM;
}
