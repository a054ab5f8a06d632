#include "core/updater/updater_service.hpp"

#include "core/updater/https_fetch.hpp"
#include "core/updater/minisign.hpp"
#include "core/version.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>

namespace leafmark::updater {
namespace {

namespace fs = std::filesystem;

struct PendingUpdate {
  std::string webview;
  UpdateManifest manifest;
};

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

template <class T>
Result<std::shared_ptr<T>> find_handle(Handles& handles, std::map<std::uint32_t, std::weak_ptr<T>>& table,
                                       long long rid, const std::string& webview) {
  std::lock_guard lock(handles.mutex);
  const auto found = rid < 0 ? table.end() : table.find(static_cast<std::uint32_t>(rid));
  auto object = found == table.end() ? nullptr : found->second.lock();
  if (!object || object->webview != webview) return make_error("The resource id " + std::to_string(rid) + " is invalid.");
  return object;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
}

std::optional<std::string> optional_text_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};

std::optional<SemVer> parse_semver(std::string_view text) {
  static const std::regex pattern(
      R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?$)");
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_match(text.begin(), text.end(), match, pattern)) return std::nullopt;
  SemVer version{std::stoull(match[1]), std::stoull(match[2]), std::stoull(match[3]), {}};
  std::string pre = match[4];
  for (std::size_t start = 0; !pre.empty() && start <= pre.size();) {
    const auto dot = pre.find('.', start);
    version.pre.push_back(pre.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return version;
}

bool numeric(const std::string& text) { return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos; }

std::string json_list(const std::vector<std::string>& keys) {
  std::string out = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? ", `" : "`") + keys[i] + "`";
  return out + "]";
}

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

Result<std::optional<long long>> timeout_of(const CommandCall& call) {
  const auto found = call.args().find("timeout");
  if (found == call.args().end() || found->is_null()) return std::optional<long long>{};
  auto value = call.integer("timeout", std::nullopt);
  if (!value) return value.error();
  return std::optional<long long>{*value};
}

std::string rfc3339(std::string date) {
  if (date.size() > 10 && (date[10] == 't' || date[10] == ' ')) date[10] = 'T';
  if (!date.empty() && date.back() == 'z') date.back() = 'Z';
  return date;
}

bool has_extension(const fs::path& name, std::string_view extension) {
  std::string ext = name.extension().string();
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == extension;
}

/// A fresh private folder for one installer.
Result<fs::path> fresh_folder() {
  std::error_code failed;
  const fs::path temp = fs::temp_directory_path(failed);
  if (failed) return make_error("Could not find the temporary folder for the update.");
  std::string pattern = (temp / "leafmark-update-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return make_error("Could not create a temporary folder for the update.");
  return fs::path(pattern);
}

/// Unpacks a ZIP archive into `folder`, refusing entries that would land outside it; answers the installer.
Result<fs::path> unpack_installer(const std::vector<unsigned char>& bytes, const fs::path& folder) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) return make_error("invalid updater binary format");
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    zip_source_free(source);
    return make_error("invalid updater binary format");
  }
  std::optional<fs::path> installer;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw_name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (!raw_name) continue;
    const fs::path name = fs::path(raw_name).lexically_normal();
    if (name.empty() || name.is_absolute() || *name.begin() == "..") continue;  // never outside the folder
    const fs::path target = folder / name;
    std::error_code failed;
    if (std::string_view(raw_name).ends_with('/')) {
      fs::create_directories(target, failed);
      continue;
    }
    fs::create_directories(target.parent_path(), failed);
    zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (!entry) continue;
    std::ofstream out(target, std::ios::binary);
    char buffer[65536];
    for (zip_int64_t read = 0; (read = zip_fread(entry, buffer, sizeof buffer)) > 0;) out.write(buffer, read);
    zip_fclose(entry);
    if (!out) {
      zip_close(archive);
      return make_error("Could not write the update to " + target.string());
    }
    if (!installer && has_extension(name, ".run")) installer = target;
  }
  zip_close(archive);
  if (!installer) return make_error("binary for the current target not found in the archive");
  return *installer;
}

class UpdaterService {
 public:
  UpdaterService(UpdaterSettings settings, ResourceTable& resources, ProcessControl& process, InstallerLauncher launcher)
      : settings_(std::move(settings)), resources_(resources), process_(process), launcher_(std::move(launcher)) {}

  std::vector<std::string> platform_keys() const {
    const std::string plain = settings_.target + "-" + settings_.arch;
    if (settings_.bundle_type.empty()) return {plain};
    return {plain + "-" + settings_.bundle_type, plain};
  }

  Result<Json> check(const CommandCall& call) {
    if (settings_.endpoints.empty()) return make_error("Updater does not have any endpoints set.");
    for (const auto& endpoint : settings_.endpoints) {
      if (!is_secure_url(endpoint)) return make_error("The configured updater endpoint must use a secure protocol like `https`.");
    }
    auto headers = header_pairs(call);
    if (!headers) return headers.error();
    auto timeout = timeout_of(call);
    if (!timeout) return timeout.error();
    auto proxy = call.optional_text("proxy");
    if (!proxy) return proxy.error();

    std::optional<Error> failure;
    std::optional<Json> document;
    std::optional<UpdateManifest> manifest;
    for (const auto& endpoint : settings_.endpoints) {
      FetchRequest request{fill_endpoint(endpoint, settings_), {{"Accept", "application/json"}}, *timeout, *proxy, settings_.ca_file};
      request.headers.insert(request.headers.end(), headers->begin(), headers->end());
      auto answer = https_get(request);
      if (!answer) {
        failure = answer.error();
        continue;
      }
      if (answer->status < 200 || answer->status > 299) continue;
      if (answer->status == 204) return Json(nullptr);
      Json parsed = Json::parse(answer->body.begin(), answer->body.end(), nullptr, false);
      if (parsed.is_discarded()) {
        failure = make_error("the updater response is not valid JSON");
        continue;
      }
      auto read = parse_manifest(parsed, platform_keys());
      if (!read) {
        failure = read.error();
        continue;
      }
      failure.reset();
      document = std::move(parsed);
      manifest = std::move(*read);
      break;
    }
    if (failure) return *failure;
    if (!manifest) return make_error("Could not fetch a valid release JSON from the remote");
    const auto order = compare_semver(manifest->version, kAppVersion);
    if (!order || *order <= 0) return Json(nullptr);

    auto update = std::make_shared<PendingUpdate>(PendingUpdate{call.caller().webview_label, *manifest});
    const std::uint32_t rid = resources_.add(update);
    {
      std::lock_guard lock(handles_.mutex);
      handles_.updates[rid] = update;
    }
    return Json{{"rid", rid},
                {"currentVersion", std::string(kAppVersion)},
                {"version", manifest->version},
                {"date", manifest->pub_date ? Json(rfc3339(*manifest->pub_date)) : Json(nullptr)},
                {"body", manifest->notes ? Json(*manifest->notes) : Json(nullptr)},
                {"rawJson", *document}};
  }

  /// Fetches the update's file, sending the progress events; the channel is closed whichever way it ends.
  Result<std::vector<unsigned char>> fetch(const CommandCall& call, const PendingUpdate& update) {
    auto channel = call.channel("onEvent");
    if (!channel) return channel.error();
    struct CloseOnExit {
      std::shared_ptr<Channel> channel;
      ~CloseOnExit() { channel->close(); }
    } closer{*channel};
    auto headers = header_pairs(call);
    if (!headers) return headers.error();
    auto timeout = timeout_of(call);
    if (!timeout) return timeout.error();
    if (!is_secure_url(update.manifest.url)) return make_error("The update download must use a secure protocol like `https`.");

    FetchRequest request{update.manifest.url, {{"Accept", "application/octet-stream"}}, *timeout, std::nullopt, settings_.ca_file};
    request.headers.insert(request.headers.end(), headers->begin(), headers->end());
    bool started = false;
    auto answer = https_get(request, [&](std::span<const unsigned char> piece, const FetchAnswer& so_far) {
      if (!started) {
        started = true;
        (*channel)->send(Json{{"event", "Started"},
                              {"data", {{"contentLength", so_far.content_length ? Json(*so_far.content_length) : Json(nullptr)}}}});
      }
      (*channel)->send(Json{{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
    });
    if (!answer) return answer.error();
    if (answer->status < 200 || answer->status > 299) {
      return make_error("Download request failed with status: " + std::to_string(answer->status));
    }
    (*channel)->send(Json{{"event", "Finished"}});
    return std::move(answer->body);
  }

  /// Verifies the bytes and hands the installer over; nothing runs unless the signature matches.
  Result<Json> install(const PendingUpdate& update, const std::vector<unsigned char>& bytes) {
    if (auto verified = verify_minisign(bytes, settings_.pubkey, update.manifest.signature); !verified) return verified.error();
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != 'K') return make_error("invalid updater binary format");
    auto folder = fresh_folder();
    if (!folder) return folder.error();
    auto installer = unpack_installer(bytes, *folder);
    if (!installer) {
      std::error_code ignored;
      fs::remove_all(*folder, ignored);
      return installer.error();
    }
    std::error_code failed;
    fs::permissions(*installer, fs::perms::owner_all, fs::perm_options::replace, failed);
    if (failed) return make_error("Could not make the update installer runnable: " + failed.message());
    if (auto started = launcher_(*installer, installer_arguments(settings_)); !started) return started.error();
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

  Result<Json> install_command(const CommandCall& call) {
    auto update = update_of(call, "updateRid");
    if (!update) return update.error();
    auto rid = call.integer("bytesRid", std::nullopt);
    if (!rid) return rid.error();
    auto bytes = find_handle(handles_, handles_.downloads, *rid, call.caller().webview_label);
    if (!bytes) return bytes.error();
    return install(**update, (*bytes)->bytes);
  }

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
  InstallerLauncher launcher_;
  Handles handles_;
};

}  // namespace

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
    break;
  }
  return out;
}

std::string fill_endpoint(std::string endpoint, const UpdaterSettings& settings) {
  const std::string bundle = settings.bundle_type.empty() ? "unknown" : settings.bundle_type;
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"current_version", std::string(kAppVersion)}, {"target", settings.target}, {"arch", settings.arch}, {"bundle_type", bundle}}) {
    replace_all(endpoint, "{{" + name + "}}", value);
    for (const char* open : {"%7B%7B", "%7b%7b"}) {
      for (const char* close : {"%7D%7D", "%7d%7d"}) replace_all(endpoint, std::string(open) + name + close, value);
    }
  }
  return endpoint;
}

std::optional<int> compare_semver(std::string_view left, std::string_view right) {
  const auto a = parse_semver(left);
  const auto b = parse_semver(right);
  if (!a || !b) return std::nullopt;
  for (const auto& [x, y] : {std::pair{a->major, b->major}, std::pair{a->minor, b->minor}, std::pair{a->patch, b->patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  if (a->pre.empty() || b->pre.empty()) return a->pre.empty() == b->pre.empty() ? 0 : (a->pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < std::min(a->pre.size(), b->pre.size()); ++i) {
    const auto& x = a->pre[i];
    const auto& y = b->pre[i];
    if (x == y) continue;
    if (numeric(x) && numeric(y)) return x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : (x < y ? -1 : 1);
    if (numeric(x) != numeric(y)) return numeric(x) ? -1 : 1;
    return x < y ? -1 : 1;
  }
  return a->pre.size() == b->pre.size() ? 0 : (a->pre.size() < b->pre.size() ? -1 : 1);
}

Result<UpdateManifest> parse_manifest(const Json& document, const std::vector<std::string>& keys) {
  if (!document.is_object()) return make_error("the updater response is not a JSON object");
  UpdateManifest manifest;
  auto version = optional_text_member(document, "version");
  if (!version) version = optional_text_member(document, "name");
  if (!version) return make_error("the `version` field was not set on the updater response");
  std::string text = *version;
  if (text.starts_with('v')) text.erase(0, 1);
  if (!parse_semver(text)) return make_error("invalid value for `version`: not a semantic version");
  manifest.version = text;
  manifest.notes = optional_text_member(document, "notes");
  if (auto date = optional_text_member(document, "pub_date")) {
    static const std::regex rfc(R"(^\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$)");
    if (!std::regex_match(*date, rfc)) return make_error("invalid value for `pub_date`: not an RFC 3339 date-time");
    manifest.pub_date = *date;
  }
  if (const auto platforms = document.find("platforms"); platforms != document.end() && platforms->is_object()) {
    for (const auto& key : keys) {
      const auto entry = platforms->find(key);
      if (entry == platforms->end() || !entry->is_object()) continue;
      auto url = optional_text_member(*entry, "url");
      auto signature = optional_text_member(*entry, "signature");
      if (!url || !signature) continue;
      manifest.url = *url;
      manifest.signature = *signature;
      return manifest;
    }
    return make_error("None of the fallback platforms " + json_list(keys) + " were found in the response `platforms` object");
  }
  auto url = optional_text_member(document, "url");
  if (!url) return make_error("the `url` field was not set on the updater response");
  auto signature = optional_text_member(document, "signature");
  if (!signature) return make_error("the `signature` field was not set on the updater response");
  manifest.url = *url;
  manifest.signature = *signature;
  return manifest;
}

std::vector<std::string> installer_arguments(const UpdaterSettings& settings) {
  std::vector<std::string> args;
  if (settings.install_mode == "passive") args = {"--passive", "--restart"};
  if (settings.install_mode == "quiet") args = {"--quiet", "--restart"};
  args.push_back("--update");
  args.push_back("--args");
  args.insert(args.end(), settings.current_args.begin(), settings.current_args.end());
  args.insert(args.end(), settings.installer_args.begin(), settings.installer_args.end());
  return args;
}

std::shared_ptr<const Service> make_updater_service(UpdaterSettings settings, ResourceTable& resources,
                                                    ProcessControl& process, InstallerLauncher launcher) {
  auto state = std::make_shared<UpdaterService>(std::move(settings), resources, process, std::move(launcher));
  auto service = std::make_shared<Service>("updater");
  service->add("check", Execution::worker_task, [state](const CommandCall& call) { return state->check(call); });
  service->add("download", Execution::worker_task, [state](const CommandCall& call) { return state->download(call); });
  service->add("install", Execution::worker_task, [state](const CommandCall& call) { return state->install_command(call); });
  service->add("download_and_install", Execution::worker_task,
               [state](const CommandCall& call) { return state->download_and_install(call); });
  return service;
}

}  // namespace leafmark::updater
