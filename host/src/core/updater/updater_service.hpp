// The update service: "check" finds a newer signed release at the configured endpoints, "download",
// "install" and "download_and_install" fetch it with progress, verify its minisign signature and hand
// the verified installer to the platform.
#pragma once

#include "core/bridge.hpp"
#include "core/process_service.hpp"
#include "core/updater/release_manifest.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace leafmark::updater {

/// The largest update manifest and update download the service accepts.
inline constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kMaxDownloadBytes = std::uint64_t{100} << 20;

/// A limit in whole mebibytes as the refusals name it ("100 MiB").
std::string mebibytes_text(std::uint64_t bytes);

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  /// Base64 text of the minisign public-key file.
  std::string pubkey;
  std::string install_mode = "passive";
  std::vector<std::string> installer_args;
  /// Extra certificate authorities to trust (tests only; the manifest cannot set it).
  std::string ca_file;
  std::string target = "linux";
  std::string arch = "x86_64";
  /// The installer kind the program was installed with; empty when it carries no mark.
  std::string bundle_type;
  /// The program's arguments without its path, passed on to the installer.
  std::vector<std::string> current_args;
  /// The running program's version, from the application manifest.
  std::string current_version;
  /// Lowered by tests only.
  std::uint64_t max_manifest_bytes = kMaxManifestBytes;
  std::uint64_t max_download_bytes = kMaxDownloadBytes;

  /// Reads endpoints, pubkey and installMode from the manifest's "updater" settings.
  static Result<UpdaterSettings> from_json(const Json& settings);
};

/// Starts the verified installer and returns; the service then ends the program.
using InstallerLauncher =
    std::function<Result<void>(const std::filesystem::path& program, const std::vector<std::string>& args)>;
/// Unpacks a verified archive into a fresh private folder and answers the runnable installer in it.
using InstallerUnpacker = std::function<Result<std::filesystem::path>(std::span<const unsigned char> archive)>;

/// The platform's part of an install, handed in by the program so that the service stays platform-neutral.
struct InstallerHandOff {
  InstallerUnpacker unpack;
  InstallerLauncher launch;
};

/// Replaces the placeholders, written plainly or percent-encoded.
std::string fill_endpoint(std::string endpoint, const UpdaterSettings& settings);

/// The installer's arguments for `install_mode` on this platform.
std::vector<std::string> installer_arguments(const UpdaterSettings& settings);

std::shared_ptr<const Service> make_updater_service(UpdaterSettings settings, ResourceTable& resources,
                                                    ProcessControl& process, InstallerHandOff hand_off);

}  // namespace leafmark::updater
