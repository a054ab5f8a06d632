/*
 * Answers the page's questions about paths in two ways. For a known folder, the number or name in
 * the call is looked up in kDirectories, the Desktop gives the system's folder, and the
 * application's identifier and any further folder are appended. The other commands work on the
 * text of the paths they are given; only resolve also asks for the current folder. Failures come
 * back as error results, and nothing is kept from one call to the next.
 */
#include "core/shell/path_service.hpp"

#include "core/shell/arguments.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace leafmark::shell {
namespace {

namespace fs = std::filesystem;

// Whether the system's folder is used as it is or gets the application's identifier appended.
enum class Under { user, application };

// One row of the lookup table. A path is built left to right: the folder, then the identifier for
// Under::application, then below. Row 17 with the identifier "demo" gives the local data folder
// followed by demo/logs.
struct Directory {
  int number;
  std::string_view name;
  KnownFolder folder;
  Under under;
  std::string_view below;  ///< a further folder inside the application's one
};

// The shell's directory numbers and names; the application's folders lie under the user's, named by the identifier.
constexpr std::array<Directory, 23> kDirectories{{
    {1, "Audio", KnownFolder::audio, Under::user, ""},
    {2, "Cache", KnownFolder::cache, Under::user, ""},
    {3, "Config", KnownFolder::config, Under::user, ""},
    {4, "Data", KnownFolder::data, Under::user, ""},
    {5, "LocalData", KnownFolder::local_data, Under::user, ""},
    {6, "Document", KnownFolder::document, Under::user, ""},
    {7, "Download", KnownFolder::download, Under::user, ""},
    {8, "Picture", KnownFolder::picture, Under::user, ""},
    {9, "Public", KnownFolder::public_share, Under::user, ""},
    {10, "Video", KnownFolder::video, Under::user, ""},
    {11, "Resource", KnownFolder::resource, Under::user, ""},
    {12, "Temp", KnownFolder::temp, Under::user, ""},
    {13, "AppConfig", KnownFolder::config, Under::application, ""},
    {14, "AppData", KnownFolder::data, Under::application, ""},
    {15, "AppLocalData", KnownFolder::local_data, Under::application, ""},
    {16, "AppCache", KnownFolder::cache, Under::application, ""},
    {17, "AppLog", KnownFolder::local_data, Under::application, "logs"},
    {18, "Desktop", KnownFolder::desktop, Under::user, ""},
    {19, "Executable", KnownFolder::executable, Under::user, ""},
    {20, "Font", KnownFolder::font, Under::user, ""},
    {21, "Home", KnownFolder::home, Under::user, ""},
    {22, "Runtime", KnownFolder::runtime, Under::user, ""},
    {23, "Template", KnownFolder::templates, Under::user, ""},
}};

Result<std::string> directory_name(const CommandCall& call) {
  const Json* value = argument(call, "directory");
  // A text is passed on unchecked; base_directory finds out an unknown one, comparing names
  // exactly, case included.
  if (value != nullptr && value->is_string()) return value->get<std::string>();
  auto number = call.integer("directory", std::nullopt);
  if (!number) return number.error();
  for (const auto& directory : kDirectories) {
    if (directory.number == *number) return std::string(directory.name);
  }
  return call.invalid_args("directory", "unknown directory " + std::to_string(*number));
}

Result<std::vector<std::string>> path_list(const CommandCall& call) {
  const Json* value = argument(call, "paths");
  // A missing list is an error, but an empty one is accepted: join then answers "." and resolve
  // the current folder.
  if (value == nullptr)
    return call.invalid_args("paths", "command " + std::string(call.name()) + " missing required key paths");
  if (!value->is_array()) return call.invalid_args("paths", "expected a list of texts");
  std::vector<std::string> paths;
  for (const auto& part : *value) {
    if (!part.is_string()) return call.invalid_args("paths", "expected a list of texts");
    paths.push_back(part.get<std::string>());
  }
  return paths;
}

// Lexically normal, without a trailing separator (except the root), "." for nothing.
std::string normal_text(const fs::path& path) {
  // Works on the text alone: "a/b/../c/" becomes "a/c/" and then "a/c". The loop below stops at
  // one character so that "/" stays the root.
  fs::path normal = path.lexically_normal();
  std::string text = normal.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text.empty() ? "." : text;
}

fs::path joined(const std::vector<std::string>& parts) {
  fs::path out;
  // An absolute part replaces all that came before it, so {"a", "/b", "c"} gives "/b/c".
  for (const auto& part : parts) out /= part;
  return out;
}

bool stays_inside(const fs::path& relative) {
  // A root name without a root directory, such as "C:x" on Windows, is not absolute yet could
  // still replace the folder it is appended to.
  if (relative.is_absolute() || relative.has_root_name()) return false;
  const fs::path normal = relative.lexically_normal();
  // Judged after normalising, so "a/../b" passes as "b", while "a/../../b" leaves "../b" and is
  // refused. Links on the disk are not followed.
  return std::none_of(normal.begin(), normal.end(), [](const fs::path& part) { return part == ".."; });
}

}  // namespace

std::optional<fs::path> base_directory(const Desktop& desktop, std::string_view identifier, std::string_view name) {
  for (const auto& directory : kDirectories) {
    if (directory.name != name) continue;
    auto folder = desktop.known_folder(directory.folder);
    // A folder this system lacks and a name not in the table both give nothing, so callers cannot
    // tell them apart.
    if (!folder) return std::nullopt;
    if (directory.under == Under::application) *folder /= identifier;
    if (!directory.below.empty()) *folder /= directory.below;
    return folder;
  }
  return std::nullopt;
}

namespace {

Result<Json> resolve_directory(const Desktop& desktop, std::string_view identifier, const CommandCall& call) {
  auto name = directory_name(call);
  if (!name) return name.error();
  auto below = call.optional_text("path");
  if (!below) return below.error();
  // Checked before the append below, because appending an absolute path would discard the folder.
  if (*below && !stays_inside(**below)) return call.invalid_args("path", "the path must stay inside the folder");
  auto folder = base_directory(desktop, identifier, *name);
  if (!folder) return make_error("unknown path: this system has no " + *name + " folder");
  if (*below && !(*below)->empty()) *folder /= **below;
  return Json(normal_text(*folder));
}

Result<Json> resolve(const CommandCall& call) {
  auto parts = path_list(call);
  if (!parts) return parts.error();
  std::error_code error;
  const fs::path base = fs::current_path(error);
  if (error) return make_error("the current folder cannot be read: " + error.message());
  // The current folder comes first unless a part is absolute, in which case it drops out.
  return Json(normal_text(base / joined(*parts)));
}

Result<Json> join(const CommandCall& call) {
  auto parts = path_list(call);
  if (!parts) return parts.error();
  return Json(normal_text(joined(*parts)));
}

Result<Json> dirname(const std::string& path) {
  // Normalising first drops a trailing separator, so "/a/b/" gives "/a" and not "/a/b". A bare
  // "file" has no parent and fails.
  const fs::path parent = fs::path(normal_text(path)).parent_path();
  if (parent.empty()) return make_error("Couldn't get the parent directory of " + path);
  return Json(parent.string());
}

Result<Json> basename(const CommandCall& call, const std::string& path) {
  auto ext = call.optional_text("ext");
  if (!ext) return ext.error();
  std::string name = fs::path(normal_text(path)).filename().string();
  if (name.empty() || name == "." || name == "..") return make_error("Couldn't get the basename of " + path);
  // The ending is cut only if something remains: "photo.png" less ".png" is "photo", but ".png"
  // less ".png" stays whole. No dot is implied, so "png" would leave "photo.".
  if (*ext && !(*ext)->empty() && name.size() > (*ext)->size() && name.ends_with(**ext))
    name.resize(name.size() - (*ext)->size());
  return Json(name);
}

Result<Json> extname(const std::string& path) {
  const std::string extension = fs::path(path).extension().string();
  // Catches both no extension and the lone dot of "name."; ".profile" counts as having none.
  // "a.tar.gz" gives "gz".
  if (extension.size() < 2) return make_error("Couldn't get the extension of " + path);
  return Json(extension.substr(1));
}

// A command of one "path" argument.
CommandHandler on_path(Result<Json> (*answer)(const CommandCall&, const std::string&)) {
  // The handler copies a plain function pointer, which is why only functions and lambdas without
  // captures can be passed in.
  return [answer](const CommandCall& call) -> Result<Json> {
    auto path = call.text("path");
    if (!path) return path.error();
    return answer(call, *path);
  };
}

}  // namespace

std::shared_ptr<const Service> make_path_service(const Desktop& desktop, std::string identifier) {
  auto service = std::make_shared<Service>("path");
  // The first handler keeps a reference to desktop, which must therefore outlive the service.
  service->add("resolve_directory", Execution::inline_call,
               [&desktop, identifier = std::move(identifier)](const CommandCall& call) {
                 return resolve_directory(desktop, identifier, call);
               });
  service->add("resolve", Execution::inline_call, &resolve);
  service->add("join", Execution::inline_call, &join);
  service->add(
      "normalize", Execution::inline_call,
      on_path([](const CommandCall&, const std::string& path) -> Result<Json> { return Json(normal_text(path)); }));
  service->add("dirname", Execution::inline_call,
               on_path([](const CommandCall&, const std::string& path) { return dirname(path); }));
  service->add("basename", Execution::inline_call, on_path(&basename));
  service->add("extname", Execution::inline_call,
               on_path([](const CommandCall&, const std::string& path) { return extname(path); }));
  service->add("is_absolute", Execution::inline_call,
               on_path([](const CommandCall&, const std::string& path) -> Result<Json> {
                 return Json(fs::path(path).is_absolute());
               }));
  return service;
}

}  // namespace leafmark::shell
