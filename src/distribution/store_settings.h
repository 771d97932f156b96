#pragma once

#include <string_view>

namespace tavelo::distribution {

// The store edition's identity; a manifest must name exactly these.
inline constexpr std::string_view kStoreProductId = "9NTAVELODSK1";
inline constexpr std::string_view kStorePackageFamilyName =
    "FenroGmbH.TaveloDesktopForWorkspaces_4k2p8v0w6";
inline constexpr std::string_view kStoreProductPagePrefix = "https://apps.microsoft.com/detail/";

static_assert(kStoreProductId.size() == 12);
static_assert(kStorePackageFamilyName.size() == 46);

}  // namespace tavelo::distribution
