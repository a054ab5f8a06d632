/*
 * Turns page commands into calls on the process control and the resource table, and implements
 * that table. The handlers check a number's range before narrowing it and pass a failure on as the
 * command's error. They hold the control and the table by reference, so both must outlive the
 * services built here. One mutex guards the table's map and id counter.
 */
#include "core/process_service.hpp"

#include <limits>
#include <string>

namespace leafmark {

std::shared_ptr<const Service> make_process_service(ProcessControl& control) {
  auto service = std::make_shared<Service>("process");
  service->add("exit", Execution::inline_call, [&control](const CommandCall& call) -> Result<Json> {
    auto code = call.integer("code", 0);
    if (!code) return code.error();
    if (*code < std::numeric_limits<int>::min() || *code > std::numeric_limits<int>::max()) {
      return call.invalid_args("code", "exit code out of range");
    }
    if (auto ended = control.exit(static_cast<int>(*code)); !ended) return ended.error();
    return Json(nullptr);
  });
  service->add("restart", Execution::inline_call, [&control](const CommandCall&) -> Result<Json> {
    if (auto ended = control.restart(); !ended) return ended.error();
    return Json(nullptr);
  });
  return service;
}

// Closing gives no id back: after ids 1 and 2, closing 1 still makes the next id 3.
std::uint32_t ResourceTable::add(std::shared_ptr<void> resource) {
  std::lock_guard lock(mutex_);
  const std::uint32_t rid = next_++;
  resources_.emplace(rid, std::move(resource));
  return rid;
}

// The caller shares ownership, so the object stays alive even if its id is closed meanwhile.
std::shared_ptr<void> ResourceTable::get(std::uint32_t rid) const {
  std::lock_guard lock(mutex_);
  const auto found = resources_.find(rid);
  return found == resources_.end() ? nullptr : found->second;
}

Result<void> ResourceTable::close(std::uint32_t rid) {
  // Declared before the lock, so destroyed after it: a destructor that calls back into the table
  // would otherwise deadlock on the mutex.
  std::shared_ptr<void> dropped;  // released outside the lock
  std::lock_guard lock(mutex_);
  const auto found = resources_.find(rid);
  if (found == resources_.end()) return make_error("The resource id " + std::to_string(rid) + " is invalid.");
  dropped = std::move(found->second);
  resources_.erase(found);
  return {};
}

void ResourceTable::clear() {
  std::map<std::uint32_t, std::shared_ptr<void>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(resources_);
}

std::shared_ptr<const Service> make_resources_service(ResourceTable& table) {
  auto service = std::make_shared<Service>("resources");
  service->add("close", Execution::inline_call, [&table](const CommandCall& call) -> Result<Json> {
    auto rid = call.integer("rid", std::nullopt);
    if (!rid) return rid.error();
    // Without this check the cast would wrap, and 4294967297 would close resource 1.
    if (*rid < 0 || *rid > std::numeric_limits<std::uint32_t>::max()) {
      return make_error("The resource id " + std::to_string(*rid) + " is invalid.");
    }
    if (auto closed = table.close(static_cast<std::uint32_t>(*rid)); !closed) return closed.error();
    return Json(nullptr);
  });
  return service;
}

}  // namespace leafmark
