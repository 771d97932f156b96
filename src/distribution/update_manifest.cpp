/*
 * Turns the text of an update feed into a checked manifest, decides whether it is an update for
 * the running version, and states which release its package must be signed for. Versions stay in
 * the manifest as text and are parsed again for each decision. update_offered and offered_release
 * share one comparison, so they agree on what is a step back. A rollback needs the channel, the
 * caller's permission and the feed's own consent.
 */
#include "distribution/update_manifest.h"

#include <charconv>
#include <compare>
#include <vector>

#include "json/strict_parse.h"

namespace tavelo::distribution {
namespace {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::string pre_release;  // empty for a release
};

// Takes a whole text of decimal digits. Empty text, a leading zero as in "01", a sign and a value
// too large for the type give nothing; "0" itself is accepted.
std::optional<unsigned long long> number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Version> parse_version(std::string_view text) {
  if (!text.empty() && text[0] == 'v') text.remove_prefix(1);
  // Cut before the dash is looked for, so that a hyphen in the build metadata does not start a
  // pre-release: "1.2.3+a-b" is plain 1.2.3.
  text = text.substr(0, text.find('+'));  // build metadata does not order
  Version version;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (version.pre_release.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  std::vector<unsigned long long> parts;
  // A trailing dot leaves an empty part, which number refuses, so "1.2." fails here and "1.2"
  // fails at the count below.
  while (true) {
    auto dot = text.find('.');
    auto part = number(text.substr(0, dot));
    if (!part) return std::nullopt;
    parts.push_back(*part);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (parts.size() != 3) return std::nullopt;
  version.major = parts[0];
  version.minor = parts[1];
  version.patch = parts[2];
  return version;
}

// Pre-release identifiers: numeric ones by value and below alphanumeric ones.
std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
  // true orders above false, so the side with no pre-release wins: "1.0.0" is above "1.0.0-rc.1".
  // Two releases are equal.
  if (a.empty() || b.empty()) return a.empty() <=> b.empty();  // a release is above
  while (true) {
    auto a_dot = a.find('.'), b_dot = b.find('.');
    auto a_id = a.substr(0, a_dot), b_id = b.substr(0, b_dot);
    auto a_num = number(a_id), b_num = number(b_id);
    std::strong_ordering order = std::strong_ordering::equal;
    // By value, "rc.2" is below "rc.10"; compared as text it would be above.
    if (a_num && b_num)
      order = *a_num <=> *b_num;
    else if (a_num || b_num)
      order = a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    else
      order = a_id.compare(b_id) <=> 0;
    if (order != 0) return order;
    // The identifiers so far are equal, so the side with more of them is greater: "rc" is below
    // "rc.1". If both end here, they are equal.
    if (a_dot == std::string_view::npos || b_dot == std::string_view::npos) {
      return (a_dot != std::string_view::npos) <=> (b_dot != std::string_view::npos);
    }
    a.remove_prefix(a_dot + 1);
    b.remove_prefix(b_dot + 1);
  }
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  return compare_pre_release(a.pre_release, b.pre_release);
}

// A required field: absent, of another type and empty are all failures.
Result<std::string> text_field(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return fail(std::string("The update feed has no `") + key + "`.");
  if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
    return fail(std::string("The update feed's `") + key + "` is not a text.");
  }
  return it->get<std::string>();
}

// Unlike text_field, a value of the wrong type counts as absent and does not fail the feed.
std::optional<std::string> optional_text(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

Result<UpdateManifest> parse_update_manifest(std::string_view text) {
  auto parsed = json::parse_strict(text);
  if (!parsed) return fail("The update feed is not valid JSON: " + parsed.error());
  Json raw = Json::parse(parsed->dump());
  if (!raw.is_object()) return fail("The update feed is not a JSON object.");
  UpdateManifest manifest;
  // Pairs each key with the member it fills; the first bad field in this order decides the error.
  for (auto [key, field] :
       {std::pair{"version", &manifest.version}, std::pair{"url", &manifest.url},
        std::pair{"signature", &manifest.signature}}) {
    auto value = text_field(raw, key);
    if (!value) return value.failure();
    *field = std::move(*value);
  }
  // The parsed result is dropped. The manifest keeps the feed's spelling, such as a leading "v",
  // which offered_release passes on into the signed identity.
  if (!parse_version(manifest.version)) {
    return fail("The update feed's version " + manifest.version + " is not a semantic version.");
  }
  manifest.date = optional_text(raw, "date");
  manifest.body = optional_text(raw, "body");
  manifest.raw = std::move(raw);
  return manifest;
}

Result<UpdateChannel> parse_update_target(std::string_view target) {
  for (auto [name, channel] : {std::pair{std::string_view("stable"), UpdateChannel::stable},
                               std::pair{std::string_view("rollback"), UpdateChannel::rollback}}) {
    // The exact length is tested first, which keeps the index in range and leaves room for nothing
    // but the name, one dash and the platform.
    if (target.size() == name.size() + 1 + kUpdatePlatform.size() && target.starts_with(name) &&
        target[name.size()] == '-' && target.ends_with(kUpdatePlatform)) {
      return channel;
    }
  }
  return fail("The update target is not one of this platform's.");
}

Result<bool> update_offered(const UpdateManifest& manifest, std::string_view current_version,
                            UpdateChannel channel, bool allow_downgrades) {
  auto offered = parse_version(manifest.version);
  auto current = parse_version(current_version);
  if (!offered || !current) return fail("Cannot compare the versions of the update.");
  const auto order = compare(*offered, *current);
  // A newer version is offered on either channel, an equal one on neither.
  if (order >= 0) return order > 0;
  if (channel != UpdateChannel::rollback || !allow_downgrades) return false;
  auto from = manifest.raw.find("rollback_from");
  // The feed must name the installed version in the same spelling. With 1.4.0 installed and 1.3.0
  // offered, "1.4.0" clears the rollback, while "v1.4.0" or a missing field is an error rather
  // than a quiet no.
  if (from == manifest.raw.end() || !from->is_string() ||
      from->get_ref<const std::string&>() != current_version) {
    return fail(std::string(kRollbackNotCleared));
  }
  return true;
}

// Does not judge whether the update may be installed; update_offered answers that.
Result<ReleaseIdentity> offered_release(const UpdateManifest& manifest,
                                        std::string_view current_version, std::string program,
                                        std::string arch) {
  auto offered = parse_version(manifest.version);
  auto current = parse_version(current_version);
  if (!offered || !current) return fail("Cannot compare the versions of the update.");
  ReleaseIdentity release{std::move(program), manifest.version, std::string(kUpdatePlatform),
                          std::move(arch)};
  // Set for a strictly lower version, so that a rollback package matches just the installed
  // version it was signed to replace. For an equal or newer one it stays empty and the trusted
  // comment has no such part.
  if (compare(*offered, *current) < 0) release.rollback_from = std::string(current_version);
  return release;
}

}  // namespace tavelo::distribution
