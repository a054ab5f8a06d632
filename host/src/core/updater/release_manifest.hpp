// The release description an update endpoint answers, and the semantic-version order it is compared in.
#pragma once

#include "core/json.hpp"
#include "core/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace leafmark::updater {

/// One parsed release description.
struct UpdateManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
};

/// Reads a manifest, picking the download for the platform keys in order (`keys` as tried).
Result<UpdateManifest> parse_manifest(const Json& document, const std::vector<std::string>& keys);
/// Semantic-version order: negative, zero or positive; nothing when either is not a semantic version.
std::optional<int> compare_semver(std::string_view left, std::string_view right);

}  // namespace leafmark::updater
