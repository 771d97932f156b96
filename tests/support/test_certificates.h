#pragma once

#include <string>
#include <vector>

namespace tavelo::testing {

// A CA made for one test run and a server certificate it signed for `hosts` (and 127.0.0.1).
struct TestCertificates {
  std::string ca_pem;
  std::string server_certificate_pem;
  std::string server_key_pem;
};

TestCertificates make_test_certificates(const std::vector<std::string>& hosts);

}  // namespace tavelo::testing
