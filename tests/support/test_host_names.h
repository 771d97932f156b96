#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tavelo::testing {

// A host name that this test program resolves itself, to numeric addresses in the order given,
// with no DNS server involved: the program's own getaddrinfo answers it (and passes every
// other name to the system's). While held, lookups of the name wait, as on a slow DNS server,
// until released. Link the target `tavelo_test_host_names` to use it.
class TestHostName {
 public:
  TestHostName(std::string name, std::vector<std::string> addresses);
  ~TestHostName();  // releases waiting lookups and forgets the name
  TestHostName(const TestHostName&) = delete;
  TestHostName& operator=(const TestHostName&) = delete;

  // Lookups started from now on wait until `release`; ones already waiting go on waiting.
  void hold();
  void release();
  // Lookups of the name that have started, held or not.
  [[nodiscard]] int lookups_started() const;

  struct Entry;

 private:
  std::shared_ptr<Entry> entry_;
};

}  // namespace tavelo::testing
