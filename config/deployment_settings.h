#pragma once

#include <string>
#include <vector>

namespace tavelo::config {

// Values that belong to the deployment rather than to the program: service hosts, the signing
// key of update packages and the maker's name. The defaults are the product's own; tests and
// other deployments pass their own copy.
struct DeploymentSettings {
  // The maker's legal name, the package author.
  std::string maker_legal_name = "Fenro GmbH";
  // Every host under this domain is one of the maker's cloud services (HTTPS and WSS).
  std::string maker_cloud_domain = "fenro.cloud";
  // The product's web site; every host under it is reachable from the page.
  std::string product_web_domain = "tavelo.app";
  // Origins whose pages the URL opener may show in the browser.
  std::string product_web_origin = "https://tavelo.app";
  std::string store_catalogue_origin = "https://apps.microsoft.com";
  // The documents service's confirmation page, the one page of that service the opener may
  // show (with any query); the same origin as documents::DocumentsSettings.
  std::string documents_verification_page =
      "https://documents.fenro.cloud/api/tavelo-documents-connector/auth/device/verify";
  // Pictures of the sign-in and empty states.
  std::string stock_photo_host = "images.tavelo-stock.net";
  // Content-delivery hosts of pictures, and the one of media.
  std::vector<std::string> image_cdn_hosts = {
      "cdn.tavelo.app",       "img.tavelo.app",      "avatars.tavelo.app",
      "static.fenro-cdn.net", "media.fenro-cdn.net", "thumbs.fenro-cdn.net",
  };
  std::string media_cdn_host = "media.fenro-cdn.net";
  // The outside service that streams camera content into channel posts.
  std::string camera_content_host = "stream.fenro-live.net";
  // The two storage buckets whose objects the page shows and fetches, their region and the
  // storage provider's domain (no leading dot).
  std::string channel_media_bucket = "tavelo-channel-media";
  std::string workspaces_bucket = "tavelo-workspaces";
  std::string storage_region = "eu-central-1";
  std::string storage_domain = "amazonaws.com";
  // Hosts that receive call bearer tokens from the page: call control (HTTPS and its socket
  // channel), the media service and the media gateways it hands out. The front end's copy is
  // web/src/shared/settings.ts.
  std::string call_control_host = "calls.fenro.cloud";
  std::string media_service_host = "media.fenro.cloud";
  std::vector<std::string> media_gateway_hosts = {"gw1.media.fenro.cloud", "gw2.media.fenro.cloud"};
  // The update feed's content-delivery host.
  std::string update_host = "updates.tavelo.app";
  // Base64 of the minisign public-key file (comment line and Ed25519 key line) that update
  // packages are verified against; it must match the deployment's signing key.
  std::string updater_public_key =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODIyRDg1MEMzMjg3QTNFRQpSV1R1bzRjeURJVXRn"
      "aWNpbStQTXJ5emVERDUyaWNIVTA5aHVWR3FQWHJkZXJwNkY4Zys3ZlIyUgo=";
};

[[nodiscard]] inline DeploymentSettings default_deployment_settings() { return {}; }

}  // namespace tavelo::config
