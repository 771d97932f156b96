#include "config/content_security_policy.h"

namespace tavelo::config {
namespace {

std::string https(const std::string& host) { return "https://" + host; }
std::string https_under(const std::string& domain) { return "https://*." + domain; }

// The host forms under which the storage rule of uploads and downloads accepts a bucket: its
// global host, and its regional host with ".s3." and with ".s3-".
void add_bucket_hosts(std::vector<std::string>& sources, const DeploymentSettings& settings,
                      const std::string& bucket) {
  const std::string& region = settings.storage_region;
  const std::string& domain = settings.storage_domain;
  for (const auto& host : {bucket + ".s3." + domain, bucket + ".s3." + region + "." + domain,
                           bucket + ".s3-" + region + "." + domain}) {
    sources.push_back(https(host));
  }
}

void add_storage(std::vector<std::string>& sources, const DeploymentSettings& settings) {
  add_bucket_hosts(sources, settings, settings.channel_media_bucket);
  add_bucket_hosts(sources, settings, settings.workspaces_bucket);
}

}  // namespace

std::vector<CspDirective> page_policy_directives(const DeploymentSettings& settings) {
  // Storage is named bucket by bucket: a wildcard over the storage provider would admit any
  // bucket of anyone.
  std::vector<std::string> img = {"'self'", https(settings.stock_photo_host),
                                  https_under(settings.maker_cloud_domain)};
  add_storage(img, settings);
  for (const auto& host : settings.image_cdn_hosts) img.push_back(https(host));
  img.insert(img.end(), {"data:", "blob:"});

  std::vector<std::string> media = {"'self'", "blob:", https_under(settings.maker_cloud_domain)};
  add_storage(media, settings);
  media.insert(media.end(), {https(settings.media_cdn_host), https(settings.camera_content_host)});

  std::vector<std::string> connect = {"'self'", https_under(settings.maker_cloud_domain),
                                      "wss://*." + settings.maker_cloud_domain,
                                      https_under(settings.product_web_domain)};
  add_storage(connect, settings);
  // The call hosts by name, each with its scheme, as the page checks them before a token goes out.
  connect.push_back(https(settings.call_control_host));
  connect.push_back("wss://" + settings.call_control_host);
  connect.push_back(https(settings.media_service_host));
  for (const auto& host : settings.media_gateway_hosts) {
    connect.push_back(https(host));
    connect.push_back("wss://" + host);
  }

  return {
      {"default-src", {"'self'"}},         {"img-src", std::move(img)},
      {"media-src", std::move(media)},     {"style-src", {"'self'", "'unsafe-inline'"}},
      {"connect-src", std::move(connect)}, {"font-src", {"'self'", "data:"}},
  };
}

std::string policy_text(std::span<const CspDirective> directives) {
  std::string text;
  for (const auto& directive : directives) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const auto& source : directive.sources) text += " " + source;
  }
  return text;
}

std::string html_policy(const DeploymentSettings& settings,
                        std::span<const std::string> script_hashes) {
  auto directives = page_policy_directives(settings);
  CspDirective scripts{"script-src", {"'self'"}};
  scripts.sources.insert(scripts.sources.end(), script_hashes.begin(), script_hashes.end());
  directives.push_back(std::move(scripts));
  return policy_text(directives);
}

}  // namespace tavelo::config
