/*
 * Answers whether a move to the store edition can be offered, and reads and judges the record that
 * announces such an edition. The two manifest steps run in order: read_manifest settles only which
 * keys exist and what type they have, then validate_manifest judges the values.
 * windows_store_migration calls neither of them; it returns a fixed refusal, which to_json can
 * turn into a reply.
 */
#include "distribution/windows_store_migration.h"

#include <string_view>

#include "distribution/store_settings.h"
#include "json/value_reader.h"

namespace tavelo::distribution {

namespace {

// At least three dot-separated parts, each one or more ASCII digits.
bool is_store_version(std::string_view version) {
  std::size_t parts = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = version.find('.', start);
    const std::string_view part =
        version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
    }
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts >= 3;
}

}  // namespace

OrderedJson to_json(const WindowsStoreMigration& migration) {
  OrderedJson out = OrderedJson::object();
  out["available"] = migration.available;
  out["packaged"] = migration.packaged;
  if (migration.package_family_name) out["packageFamilyName"] = *migration.package_family_name;
  if (migration.store_version) out["storeVersion"] = *migration.store_version;
  if (migration.store_url) out["storeUrl"] = *migration.store_url;
  out["message"] = migration.message;
  return out;
}

WindowsStoreMigration windows_store_migration() {
  WindowsStoreMigration answer;
  answer.message = "Nur unter Windows verfügbar.";
  return answer;
}

Result<MigrationManifest> read_manifest(const Json& value) {
  MigrationManifest manifest;
  return json::RecordReader(value, "MigrationManifest")
      .required("schemaVersion", manifest.schema_version)
      .required("available", manifest.available)
      .required("productId", manifest.product_id)
      .required("packageFamilyName", manifest.package_family_name)
      .required("storeVersion", manifest.store_version)
      .required("storeUrl", manifest.store_url)
      .finish(manifest);
}

std::optional<MigrationManifest> validate_manifest(MigrationManifest manifest) {
  if (manifest.schema_version != 1) return std::nullopt;
  if (!manifest.available) return std::nullopt;
  if (manifest.product_id != kStoreProductId) return std::nullopt;
  if (manifest.package_family_name != kStorePackageFamilyName) return std::nullopt;
  // The whole address must equal the prefix followed by the product id, so an added query or slash
  // is enough to reject the record.
  if (manifest.store_url != std::string(kStoreProductPagePrefix) + std::string(kStoreProductId)) {
    return std::nullopt;
  }
  if (!is_store_version(manifest.store_version)) return std::nullopt;
  return manifest;
}

}  // namespace tavelo::distribution
