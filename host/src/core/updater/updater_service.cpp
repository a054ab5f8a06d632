/*
 * Serves the updater commands: look for a newer release, download it, and verify and start its
 * installer. check asks the endpoints in order and, for a newer version, stores a PendingUpdate
 * whose id goes back to the caller; the download and install commands find it again by that id and
 * the caller's webview. fetch brings the bytes in with progress events, and install is the one way
 * from bytes to a running installer, with the signature check in front. Settings stay fixed after
 * construction, while the handle tables are shared by the commands and guarded by a mutex.
 */
#include "core/updater/updater_service.hpp"

#include "core/updater/https_fetch.hpp"
#include "core/updater/minisign.hpp"

#include <map>
#include <mutex>

namespace leafmark::updater {
namespace {

struct PendingUpdate {
  std::string webview;
  UpdateManifest manifest;
};

// A finished download, not yet verified; install checks the signature when the bytes are used.
struct DownloadedBytes {
  std::string webview;
  std::vector<unsigned char> bytes;
};

/// Handles this service made, by kind; the resource table holds the objects, so a closed handle expires here.
struct Handles {
  std::mutex mutex;
  std::map<std::uint32_t, std::weak_ptr<PendingUpdate>> updates;
  std::map<std::uint32_t, std::weak_ptr<DownloadedBytes>> downloads;
};

// Resolves an id to its object. An unknown id, a closed one and one made for another webview give
// the same error, so a caller cannot tell them apart. The returned shared pointer keeps the object
// alive for the rest of the command even if the handle is closed meanwhile.
template <class T>
Result<std::shared_ptr<T>> find_handle(Handles& handles, std::map<std::uint32_t, std::weak_ptr<T>>& table,
                                       long long rid, const std::string& webview) {
  std::lock_guard lock(handles.mutex);
  const auto found = rid < 0 ? table.end() : table.find(static_cast<std::uint32_t>(rid));
  auto object = found == table.end() ? nullptr : found->second.lock();
  if (!object || object->webview != webview)
    return make_error("The resource id " + std::to_string(rid) + " is invalid.");
  return object;
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// The search resumes behind the inserted text, so a value that contains the pattern is not
// replaced again and the loop ends.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::optional<std::string> optional_text_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Reads the optional `headers` argument, keeping order and duplicates; a missing or null one gives
// no extra headers. One bad pair refuses the whole call. A colon is refused in names too, since
// https_get joins name and value with one and the rest of the name would be read as value.
Result<std::vector<std::pair<std::string, std::string>>> header_pairs(const CommandCall& call) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const auto found = call.args().find("headers");
  if (found == call.args().end() || found->is_null()) return pairs;
  if (!found->is_array()) return call.invalid_args("headers", "expected a list of name and value pairs");
  for (const auto& pair : *found) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return call.invalid_args("headers", "expected a list of name and value pairs");
    }
    const std::string name = pair[0].get<std::string>();
    const std::string value = pair[1].get<std::string>();
    // A header must stay one header: no line breaks may smuggle in another.
    if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) {
      return call.invalid_args("headers", "a header name or value holds a line break");
    }
    pairs.emplace_back(name, value);
  }
  return pairs;
}

// Absent and null both mean no time limit. Zero and negative numbers pass through, and https_get
// sets no limit for them either.
Result<std::optional<long long>> timeout_of(const CommandCall& call) {
  const auto found = call.args().find("timeout");
  if (found == call.args().end() || found->is_null()) return std::optional<long long>{};
  auto value = call.integer("timeout", std::nullopt);
  if (!value) return value.error();
  return std::optional<long long>{*value};
}

/// An endpoint's answer read as JSON; nesting past the limit is refused before anything copies it.
Result<Json> response_document(const FetchAnswer& answer) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the body's bytes read as text
  auto parsed = parse_json({reinterpret_cast<const char*>(answer.body.data()), answer.body.size()});
  if (parsed) return parsed;
  if (is_too_deep(parsed.error())) return make_error("the updater response is " + parsed.message());
  return make_error("the updater response is not valid JSON");
}

// Brings the separators to one form: "2024-05-01 10:00:00z" becomes "2024-05-01T10:00:00Z". Index
// 10 is the place right after the ten characters of the date. parse_manifest has already checked
// the shape.
std::string rfc3339(std::string date) {
  if (date.size() > 10 && (date[10] == 't' || date[10] == ' ')) date[10] = 'T';
  if (!date.empty() && date.back() == 'z') date.back() = 'Z';
  return date;
}

class UpdaterService {
 public:
  UpdaterService(UpdaterSettings settings, ResourceTable& resources, ProcessControl& process, InstallerHandOff hand_off)
      : settings_(std::move(settings)), resources_(resources), process_(process), hand_off_(std::move(hand_off)) {}

  // Most specific first, because parse_manifest takes the first key that fits: with target
  // "linux", arch "x86_64" and bundle type "deb" this gives "linux-x86_64-deb", then
  // "linux-x86_64".
  [[nodiscard]] std::vector<std::string> platform_keys() const {
    const std::string plain = settings_.target + "-" + settings_.arch;
    if (settings_.bundle_type.empty()) return {plain};
    return {plain + "-" + settings_.bundle_type, plain};
  }

  // Answers null when there is no newer version, or else the update's details with its id. All
  // endpoints are checked for https before the first request, so one bad entry fails the command
  // without any traffic. An endpoint that fails is passed over for the next one, and the first
  // usable manifest ends the search even if it is not newer.
  Result<Json> check(const CommandCall& call) {
    if (settings_.endpoints.empty()) return make_error("Updater does not have any endpoints set.");
    for (const auto& endpoint : settings_.endpoints) {
      if (!is_secure_url(endpoint))
        return make_error("The configured updater endpoint must use a secure protocol like `https`.");
    }
    auto headers = header_pairs(call);
    if (!headers) return headers.error();
    auto timeout = timeout_of(call);
    if (!timeout) return timeout.error();
    auto proxy = call.optional_text("proxy");
    if (!proxy) return proxy.error();

    // Holds the latest recorded error while endpoints are tried. An unsuccessful HTTP status
    // records nothing, so an earlier error survives it.
    std::optional<Error> failure;
    std::optional<Json> document;
    std::optional<UpdateManifest> manifest;
    // Each endpoint gets the full timeout, so two endpoints with 5000 ms can take 10 seconds.
    for (const auto& endpoint : settings_.endpoints) {
      FetchRequest request{
          fill_endpoint(endpoint, settings_),
          {{"Accept", "application/json"}},
          *timeout,
          *proxy,
          settings_.ca_file,
          user_agent(),
          BodyLimit{settings_.max_manifest_bytes,
                    "The update manifest is larger than " + mebibytes_text(settings_.max_manifest_bytes) + "."}};
      request.headers.insert(request.headers.end(), headers->begin(), headers->end());
      auto answer = https_get(request);
      if (!answer) {
        failure = answer.error();
        continue;
      }
      if (!is_success(answer->status)) continue;
      // No content is a definite "no update": the remaining endpoints are not asked.
      if (answer->status == 204) return Json(nullptr);
      auto parsed = response_document(*answer);
      if (!parsed) {
        failure = parsed.error();
        continue;
      }
      auto read = parse_manifest(*parsed, platform_keys());
      if (!read) {
        failure = read.error();
        continue;
      }
      // A usable answer clears the errors of earlier endpoints, which would otherwise be returned
      // below.
      failure.reset();
      document = std::move(*parsed);
      manifest = std::move(*read);
      break;
    }
    if (failure) return *failure;
    if (!manifest) return make_error("Could not fetch a valid release JSON from the remote");
    const auto order = compare_semver(manifest->version, settings_.current_version);
    // Equal and older versions count as no update, as does a current version that cannot be
    // parsed; the manifest's own version was already checked.
    if (!order || *order <= 0) return Json(nullptr);

    auto update = std::make_shared<PendingUpdate>(PendingUpdate{call.caller().webview_label, *manifest});
    const std::uint32_t rid = resources_.add(update);
    {
      std::lock_guard lock(handles_.mutex);
      handles_.updates[rid] = update;
    }
    return Json{{"rid", rid},
                {"currentVersion", settings_.current_version},
                {"version", manifest->version},
                {"date", manifest->pub_date ? Json(rfc3339(*manifest->pub_date)) : Json(nullptr)},
                {"body", manifest->notes ? Json(*manifest->notes) : Json(nullptr)},
                {"rawJson", *document}};
  }

  /// Fetches the update's file, sending the progress events; the channel is closed whichever way it ends.
  Result<std::vector<unsigned char>> fetch(const CommandCall& call, const PendingUpdate& update) {
    auto channel = call.channel("onEvent");
    if (!channel) return channel.error();
    // Set up before the other arguments are read, so an invalid header or timeout closes the
    // channel too.
    class CloseOnExit {
     public:
      explicit CloseOnExit(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
      CloseOnExit(const CloseOnExit&) = delete;
      CloseOnExit& operator=(const CloseOnExit&) = delete;
      ~CloseOnExit() { channel_->close(); }

     private:
      std::shared_ptr<Channel> channel_;
    } closer{*channel};
    auto headers = header_pairs(call);
    if (!headers) return headers.error();
    auto timeout = timeout_of(call);
    if (!timeout) return timeout.error();
    if (!is_secure_url(update.manifest.url))
      return make_error("The update download must use a secure protocol like `https`.");

    FetchRequest request{
        update.manifest.url,
        {{"Accept", "application/octet-stream"}},
        *timeout,
        std::nullopt,
        settings_.ca_file,
        user_agent(),
        BodyLimit{settings_.max_download_bytes,
                  "The update download is larger than " + mebibytes_text(settings_.max_download_bytes) + "."}};
    request.headers.insert(request.headers.end(), headers->begin(), headers->end());
    bool started = false;
    // The handler runs inside https_get, so the captured references stay valid. Each Progress
    // event carries the size of its own piece, not a running total: pieces of 4096 and 1000 bytes
    // report 4096 and 1000.
    auto answer = https_get(request, [&](std::span<const unsigned char> piece, const FetchAnswer& so_far) {
      // A failure answer's body is no download: the dialog hears nothing until the failure itself.
      if (!is_success(so_far.status)) return;
      // Started goes out once, with the first piece. An empty body therefore sends only Finished.
      if (!started) {
        started = true;
        (*channel)->send(
            Json{{"event", "Started"},
                 {"data", {{"contentLength", so_far.content_length ? Json(*so_far.content_length) : Json(nullptr)}}}});
      }
      (*channel)->send(Json{{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
    });
    if (!answer) return answer.error();
    if (!is_success(answer->status)) {
      return make_error("Download request failed with status: " + std::to_string(answer->status));
    }
    (*channel)->send(Json{{"event", "Finished"}});
    return std::move(answer->body);
  }

  /// Verifies the bytes and hands the installer over; nothing runs unless the signature matches.
  Result<Json> install(const PendingUpdate& update, const std::vector<unsigned char>& bytes) {
    // The key comes from this program's settings and the signature from the manifest, so an
    // endpoint cannot supply its own key. unpack must stay below this check.
    if (auto verified = verify_minisign(bytes, settings_.pubkey, update.manifest.signature); !verified)
      return verified.error();
    auto installer = hand_off_.unpack(bytes);
    if (!installer) return installer.error();
    if (auto started = hand_off_.launch(*installer, installer_arguments(settings_)); !started) return started.error();
    // The program ends only after the installer has started; if launching fails it keeps running
    // and reports the error.
    if (auto ended = process_.exit(0); !ended) return ended.error();
    return Json(nullptr);
  }

  Result<std::shared_ptr<PendingUpdate>> update_of(const CommandCall& call, const char* key) {
    auto rid = call.integer(key, std::nullopt);
    if (!rid) return rid.error();
    return find_handle(handles_, handles_.updates, *rid, call.caller().webview_label);
  }

  Result<Json> download(const CommandCall& call) {
    auto update = update_of(call, "rid");
    if (!update) return update.error();
    auto bytes = fetch(call, **update);
    if (!bytes) return bytes.error();
    auto held = std::make_shared<DownloadedBytes>(DownloadedBytes{call.caller().webview_label, std::move(*bytes)});
    const std::uint32_t rid = resources_.add(held);
    std::lock_guard lock(handles_.mutex);
    handles_.downloads[rid] = held;
    return Json(rid);
  }

  // Takes two ids, the update and its bytes, both owned by the calling webview. Nothing records
  // that they belong together; bytes that do not fit the update fail the signature check in
  // install.
  Result<Json> install_command(const CommandCall& call) {
    auto update = update_of(call, "updateRid");
    if (!update) return update.error();
    auto rid = call.integer("bytesRid", std::nullopt);
    if (!rid) return rid.error();
    auto bytes = find_handle(handles_, handles_.downloads, *rid, call.caller().webview_label);
    if (!bytes) return bytes.error();
    return install(**update, (*bytes)->bytes);
  }

  // Does both steps in one command, so the bytes never enter the resource table and are freed when
  // it ends.
  Result<Json> download_and_install(const CommandCall& call) {
    auto update = update_of(call, "rid");
    if (!update) return update.error();
    auto bytes = fetch(call, **update);
    if (!bytes) return bytes.error();
    return install(**update, *bytes);
  }

 private:
  UpdaterSettings settings_;
  ResourceTable& resources_;
  ProcessControl& process_;
  [[nodiscard]] std::string user_agent() const { return "leafmark-updater/" + settings_.current_version; }

  InstallerHandOff hand_off_;
  Handles handles_;
};

}  // namespace

// Whole mebibytes, rounded down: 10485760 gives "10 MiB" and 1572864 gives "1 MiB".
std::string mebibytes_text(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

Result<UpdaterSettings> UpdaterSettings::from_json(const Json& settings) {
  UpdaterSettings out;
  if (!settings.is_object()) return out;
  if (const auto found = settings.find("endpoints"); found != settings.end() && found->is_array()) {
    for (const auto& endpoint : *found) {
      if (!endpoint.is_string()) return make_error("updater endpoints must be texts");
      out.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  out.pubkey = optional_text_member(settings, "pubkey").value_or("");
  // The installer settings are read from the platform section; this platform has none of its own.
  for (const char* section : {"linux", "windows"}) {
    const auto found = settings.find(section);
    if (found == settings.end() || !found->is_object()) continue;
    if (auto mode = optional_text_member(*found, "installMode")) out.install_mode = *mode;
    if (const auto args = found->find("installerArgs"); args != found->end() && args->is_array()) {
      for (const auto& arg : *args) {
        if (arg.is_string()) out.installer_args.push_back(arg.get<std::string>());
      }
    }
    // The first section that is an object is used and the two are not merged; "windows" counts
    // only when "linux" is missing or not an object.
    break;
  }
  return out;
}

// Fills the placeholders in plain and percent-encoded form, as braces may arrive encoded in an
// address: both "{{arch}}" and "%7B%7Barch%7D%7D" are replaced. An empty bundle type is written as
// "unknown". Names not listed here stay as they are.
std::string fill_endpoint(std::string endpoint, const UpdaterSettings& settings) {
  const std::string bundle = settings.bundle_type.empty() ? "unknown" : settings.bundle_type;
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"current_version", settings.current_version},
                                                        {"target", settings.target},
                                                        {"arch", settings.arch},
                                                        {"bundle_type", bundle}}) {
    replace_all(endpoint, "{{" + name + "}}", value);
    for (const char* open : {"%7B%7B", "%7b%7b"}) {
      for (const char* close : {"%7D%7D", "%7d%7d"}) replace_all(endpoint, std::string(open) + name + close, value);
    }
  }
  return endpoint;
}

// Any mode other than "passive" or "quiet" adds no mode flags. Mode "quiet" with current argument
// "a" and installer argument "b" gives --quiet --restart --update --args a b.
std::vector<std::string> installer_arguments(const UpdaterSettings& settings) {
  std::vector<std::string> args;
  if (settings.install_mode == "passive") args = {"--passive", "--restart"};
  if (settings.install_mode == "quiet") args = {"--quiet", "--restart"};
  args.emplace_back("--update");
  args.emplace_back("--args");
  args.insert(args.end(), settings.current_args.begin(), settings.current_args.end());
  args.insert(args.end(), settings.installer_args.begin(), settings.installer_args.end());
  return args;
}

// The command handlers share one UpdaterService, so an id from "check" is known to the others, and
// the object lives as long as a handler does. It keeps `resources` and `process` by reference, so
// both must outlive the service.
std::shared_ptr<const Service> make_updater_service(UpdaterSettings settings, ResourceTable& resources,
                                                    ProcessControl& process, InstallerHandOff hand_off) {
  auto state = std::make_shared<UpdaterService>(std::move(settings), resources, process, std::move(hand_off));
  auto service = std::make_shared<Service>("updater");
  service->add("check", Execution::worker_task, [state](const CommandCall& call) { return state->check(call); });
  service->add("download", Execution::worker_task, [state](const CommandCall& call) { return state->download(call); });
  service->add("install", Execution::worker_task,
               [state](const CommandCall& call) { return state->install_command(call); });
  service->add("download_and_install", Execution::worker_task,
               [state](const CommandCall& call) { return state->download_and_install(call); });
  return service;
}

}  // namespace leafmark::updater
