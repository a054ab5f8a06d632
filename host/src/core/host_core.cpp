/*
 * Builds the services from the application context, registers them on one bridge and queues the
 * steps that take them down. Settings are parsed first, so bad ones fail before any service
 * exists. `start` follows a successful `create`.
 */
#include "core/host_core.hpp"

#include "core/updater/updater_service.hpp"

namespace leafmark {

Result<std::unique_ptr<HostCore>> HostCore::create(const AppContext& context, HostPaths paths, BridgeOptions options,
                                                   ProcessControl& process,
                                                   updater::InstallerHandOff installer_hand_off) {
  auto settings = sql::SqlSettings::from_json(context.settings_of("sql"));
  if (!settings) return settings.error();
  auto updater_settings = updater::UpdaterSettings::from_json(context.settings_of("updater"));
  if (!updater_settings) return updater_settings.error();
  updater_settings->current_version = context.version;
  std::unique_ptr<HostCore> core(new HostCore());
  core->sql_ = std::make_unique<sql::SqlService>(std::move(paths.app_config_dir), std::move(*settings));
  // The bridge keeps a reference to the permission tables, so `context` must outlive the core.
  core->bridge_ = std::make_unique<Bridge>(context.permissions, std::move(options));
  for (auto service :
       {core->sql_->make_service(), make_process_service(process), make_resources_service(core->resources_),
        updater::make_updater_service(std::move(*updater_settings), core->resources_, process,
                                      std::move(installer_hand_off))}) {
    if (auto registered = core->bridge_->register_service(std::move(service)); !registered) {
      return registered.error();
    }
  }
  HostCore* self = core.get();
  // Order matters: the bridge finishes its queued tasks before the pools and resources they may
  // use are closed. The raw pointer stays valid because returning the unique_ptr moves ownership,
  // not the object.
  self->exit_steps_.add([self] { self->bridge_->shutdown(); });
  self->exit_steps_.add([self] { self->sql_->close_all(); });
  self->exit_steps_.add([self] { self->resources_.clear(); });
  return core;
}

HostCore::~HostCore() { exit_steps_.run(); }

Result<void> HostCore::start() {
  if (auto started = sql_->start(); !started) {
    return make_error("failed to initialize plugin `sql`: " + started.message());
  }
  return {};
}

}  // namespace leafmark
