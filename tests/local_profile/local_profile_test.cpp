/*
 * Holds the local profile to the program's own settings: the hosts those settings name must be in
 * the local service's list, the ones the native side calls must have a connect mapping, and the
 * server certificate must verify for the listed hosts. The hosts are read from default settings
 * objects, so a changed default that the profile lacks fails here. The remaining tests feed fixed
 * inputs to the wildcard, address and certificate checks. The certificate tests read server.pem
 * from TAVELO_LOCAL_TLS_DIR, so that file must exist before they run and come from the CA the
 * service carries.
 */
#include "local/local_profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "auth/session_services.h"
#include "config/deployment_settings.h"
#include "documents/documents_settings.h"
#include "local/local_service_values.h"
#include "support/test_certificates.h"
#include "uploads/upload_settings.h"
#include "url/url.h"
#include "workspaces/workspace_settings.h"

namespace tavelo::shell::local {
namespace {

// An origin that does not parse, or has no host, comes back whole, so it stays in the list and a
// failing check prints it.
std::string host_of(const std::string& origin) {
  auto parsed = url::parse(origin);
  return parsed && parsed->host ? *parsed->host : origin;
}

// A file that cannot be opened gives an empty string and no error. pem_blocks() then finds no
// blocks, which the server certificate test stops on.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The PEM blocks of a file, in order.
std::vector<std::string> pem_blocks(const std::string& text) {
  std::vector<std::string> blocks;
  const std::string end = "-----END CERTIFICATE-----";
  for (std::size_t at = 0;;) {
    const auto begin = text.find("-----BEGIN CERTIFICATE-----", at);
    if (begin == std::string::npos) break;
    const auto stop = text.find(end, begin);
    // Adding end.size() keeps the END marker, 25 characters, in the block: with begin at 0 and
    // stop at 1000 the block is 1025 characters plus the newline. Text between two blocks is left
    // out.
    blocks.push_back(text.substr(begin, stop + end.size() - begin) + "\n");
    at = stop + end.size();
  }
  return blocks;
}

// Every host the program's settings name, on the native side and in the page's policy.
std::vector<std::string> compiled_in_hosts() {
  const auth::MobileApiSettings mobile;
  const workspaces::WorkspaceSettings workspace;
  const documents::DocumentsSettings documents;
  const uploads::UploadSettings uploads;
  const config::DeploymentSettings deployment = config::default_deployment_settings();
  // Settings that hold an origin go through host_of(), bare hosts go in as they are, and buckets
  // become the first label of a storage host. The "any." entries stand for an arbitrary subdomain,
  // which a wildcard in the profile has to cover. A new host setting must be added here by hand,
  // or no test checks it.
  std::vector<std::string> hosts = {
      host_of(mobile.base_url),
      host_of(mobile.messenger_calls_base_url),
      host_of(workspace.api_base_url),
      workspace.storage_host,
      host_of(documents.service_origin),
      documents.document_vault_bucket + ".s3.eu-central-1." + documents.object_storage_domain,
      uploads.uploads_host,
      deployment.product_web_domain,
      "any." + deployment.product_web_domain,
      "any." + deployment.maker_cloud_domain,
      deployment.stock_photo_host,
      deployment.media_cdn_host,
      deployment.camera_content_host,
      deployment.channel_media_bucket + ".s3." + deployment.storage_region + "." +
          deployment.storage_domain,
      deployment.workspaces_bucket + ".s3." + deployment.storage_region + "." +
          deployment.storage_domain,
      deployment.update_host,
  };
  for (const auto& bucket : uploads.buckets)
    hosts.push_back(bucket + ".s3.eu-central-1.amazonaws.com");
  hosts.insert(hosts.end(), deployment.image_cdn_hosts.begin(), deployment.image_cdn_hosts.end());
  return hosts;
}

TEST(LocalProfile, EveryCompiledInServiceHostGoesToTheLocalService) {
  const LocalService service = compiled_in_local_service();
  const auto mappings = connect_to_mappings(service);
  for (const auto& host : compiled_in_hosts()) {
    EXPECT_TRUE(covers(service.hosts, host)) << host;
  }
  // The native side cannot follow wildcards: the hosts it calls have their own mapping.
  const auth::MobileApiSettings mobile;
  for (const auto& host : {host_of(mobile.base_url), host_of(mobile.messenger_calls_base_url),
                           host_of(workspaces::WorkspaceSettings{}.api_base_url),
                           host_of(documents::DocumentsSettings{}.service_origin),
                           uploads::UploadSettings{}.uploads_host}) {
    const auto wanted = host + ":443:127.0.0.1:" + std::to_string(service.port);
    EXPECT_NE(std::find(mappings.begin(), mappings.end(), wanted), mappings.end()) << host;
  }
}

// The star needs exactly one label: fenro.cloud has none in its place and a.b.fenro.cloud has two.
// evilfenro.cloud ends in the same letters but lacks the dot, so comparing only the end of the
// name without it would be wrong. Case is ignored, and a listed host does not cover its parent.
TEST(LocalProfile, WildcardsCoverOneLabelOnly) {
  const std::vector<std::string> hosts = {"*.fenro.cloud", "api.tavelo.app"};
  EXPECT_TRUE(covers(hosts, "calls.fenro.cloud"));
  EXPECT_TRUE(covers(hosts, "API.Tavelo.App"));
  EXPECT_FALSE(covers(hosts, "fenro.cloud"));
  EXPECT_FALSE(covers(hosts, "a.b.fenro.cloud"));
  EXPECT_FALSE(covers(hosts, "evilfenro.cloud"));
  EXPECT_FALSE(covers(hosts, "tavelo.app"));
}

TEST(LocalProfile, BrowserAddressesOnServiceHostsStayOnTheLocalService) {
  const LocalService service{
      47443, {"localhost", "tavelo-workspaces.s3.eu-central-1.amazonaws.com", "*.fenro.cloud"}, ""};
  const std::string forward = "https://localhost:47443/__local/hosts/";
  // A rewritten address carries its old host as a path part after the forward prefix, followed by
  // its path and query. In the second case the host is lower-cased, the default port 443 goes and
  // the missing path becomes "/". The addresses after that must come back unchanged, even the one
  // on localhost, which is in the list but here has port 47443.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://tavelo-workspaces.s3.eu-central-1.amazonaws.com/workspaces/w/files/f?versionId=1",
       forward +
           "tavelo-workspaces.s3.eu-central-1.amazonaws.com/workspaces/w/files/f?versionId=1"},
      {"https://Documents.Fenro.Cloud:443?user_code=AB",
       forward + "documents.fenro.cloud/?user_code=AB"},
      // Not a service host, another port, credentials, the service itself, another scheme.
      {"https://example.org/a", "https://example.org/a"},
      {"https://documents.fenro.cloud:8443/a", "https://documents.fenro.cloud:8443/a"},
      {"https://u@documents.fenro.cloud/a", "https://u@documents.fenro.cloud/a"},
      {"https://localhost:47443/oauth/authorize", "https://localhost:47443/oauth/authorize"},
      {"http://documents.fenro.cloud/a", "http://documents.fenro.cloud/a"},
      {"file:///tmp/a.ics", "file:///tmp/a.ics"},
  };
  for (const auto& [given, expected] : cases)
    EXPECT_EQ(browser_url(service, given), expected) << given;
}

// The certificate the script made names every host of the profile and the sign-in origin.
TEST(LocalProfile, ServerCertificateVerifiesForEveryProfileHost) {
  const LocalService service = compiled_in_local_service();
  const auto chain = pem_blocks(read_file(TAVELO_LOCAL_TLS_DIR "/server.pem"));
  ASSERT_FALSE(chain.empty());
  for (const auto& host : service.hosts) {
    // Verification needs a concrete name, so "any" takes the star's place. substr(1) keeps the
    // dot: *.fenro.cloud becomes any.fenro.cloud.
    const std::string name = host.starts_with("*.") ? "any" + host.substr(1) : host;
    EXPECT_TRUE(chain_ends_at(chain, service.ca_pem, name)) << name;
  }
  EXPECT_TRUE(chain_ends_at(chain, service.ca_pem, host_of(local_origin(service))));
  // A certificate lists IP addresses apart from DNS names, so a host name that passes says nothing
  // about the loopback address.
  EXPECT_TRUE(chain_ends_at(chain, service.ca_pem, "127.0.0.1"));
}

TEST(LocalProfile, PageCertificatesAreTrustedOnlyWhenTheirRootIsTheLocalCa) {
  const LocalService service = compiled_in_local_service();
  const auto local_chain = pem_blocks(read_file(TAVELO_LOCAL_TLS_DIR "/server.pem"));
  // The server's own certificate comes first in its chain. Alone it must still verify, because the
  // CA is handed to chain_ends_at() separately.
  const auto leaf_only = std::vector<std::string>{local_chain.front()};
  // This certificate names the very host that is asked for, so its refusal comes from the CA that
  // signed it and not from a name mismatch.
  const auto foreign = testing::make_test_certificates({"api.tavelo.app"});
  const std::vector<std::string> foreign_chain = {foreign.server_certificate_pem, foreign.ca_pem};
  // A foreign leaf that claims the local CA as its issuer's chain.
  const std::vector<std::string> foreign_under_local = {foreign.server_certificate_pem,
                                                        service.ca_pem};
  struct Case {
    const char* name;
    std::vector<std::string> chain;
    std::string host;
    bool trusted;
  };
  const std::vector<Case> cases = {
      {"local chain", local_chain, "api.tavelo.app", true},
      {"local leaf without its CA", leaf_only, "cdn.tavelo.app", true},
      {"host the certificate does not name", local_chain, "example.org", false},
      {"chain of another CA", foreign_chain, "api.tavelo.app", false},
      {"foreign leaf followed by the local CA", foreign_under_local, "api.tavelo.app", false},
      {"no certificate", {}, "api.tavelo.app", false},
      {"not a certificate", {"garbage"}, "api.tavelo.app", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chain_ends_at(c.chain, service.ca_pem, c.host), c.trusted) << c.name;
  }
  EXPECT_FALSE(chain_ends_at(foreign_chain, "", "api.tavelo.app")) << "no CA trusts nothing";
}

}  // namespace
}  // namespace tavelo::shell::local
