// The Linux installer hand-off the program gives the update service: unpack the verified ZIP, then spawn.
#pragma once

#include "core/updater/updater_service.hpp"
#include "platform/linux_update/spawn_installer.hpp"
#include "platform/linux_update/unpack_update.hpp"

namespace leafmark::linux_update {

inline updater::InstallerHandOff installer_hand_off() {
  return {[](std::span<const unsigned char> archive) { return unpack_update(archive); }, &spawn_installer};
}

}  // namespace leafmark::linux_update
