#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "json/json.h"

namespace tavelo::distribution {

// Whether the front end may offer the move to the store edition.
struct WindowsStoreMigration {
  bool available = false;
  bool packaged = false;
  std::optional<std::string> package_family_name;
  std::optional<std::string> store_version;
  std::optional<std::string> store_url;
  std::string message;
};

// Fields in declaration order; absent optionals are left out, never null.
OrderedJson to_json(const WindowsStoreMigration& migration);

// This desktop edition never offers the move and reads no manifest.
WindowsStoreMigration windows_store_migration();

// The record that announces a released store edition.
struct MigrationManifest {
  std::uint32_t schema_version = 0;
  bool available = false;
  std::string product_id;
  std::string package_family_name;
  std::string store_version;
  std::string store_url;
};

// All six keys are required; other keys are ignored.
Result<MigrationManifest> read_manifest(const Json& value);

// The manifest unchanged when it is acceptable, otherwise nothing.
std::optional<MigrationManifest> validate_manifest(MigrationManifest manifest);

}  // namespace tavelo::distribution
