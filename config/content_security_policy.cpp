#include "config/content_security_policy.h"

namespace tavelo::config {
namespace {

std::string https(const std::string& host) { return "https://" + host; }
std::string https_under(const std::string& domain) { return "https://*." + domain; }

}  // namespace

std::vector<CspDirective> page_policy_directives(const DeploymentSettings& settings) {
  // Storage is named bucket by bucket: a wildcard over the storage provider would admit any
  // bucket of anyone.
  std::vector<std::string> img = {
      "'self'", https(settings.stock_photo_host), https_under(settings.maker_cloud_domain),
      https(settings.channel_media_bucket_host), https(settings.workspaces_bucket_host)};
  for (const auto& host : settings.image_cdn_hosts) img.push_back(https(host));
  img.insert(img.end(), {"data:", "blob:"});

  std::vector<std::string> media = {"'self'",
                                    "blob:",
                                    https_under(settings.maker_cloud_domain),
                                    https(settings.channel_media_bucket_host),
                                    https(settings.workspaces_bucket_host),
                                    https(settings.media_cdn_host),
                                    https(settings.camera_content_host)};

  std::vector<std::string> connect = {"'self'",
                                      https_under(settings.maker_cloud_domain),
                                      "wss://*." + settings.maker_cloud_domain,
                                      https_under(settings.product_web_domain),
                                      https(settings.workspaces_bucket_host),
                                      https(settings.channel_media_bucket_host)};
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
