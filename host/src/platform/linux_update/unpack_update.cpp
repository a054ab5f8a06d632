/*
 * Turns a ZIP held in memory into files in a new temporary folder and answers the path of the
 * installer among them. The bytes are opened as an archive, the declared sizes are added up, and
 * only then is the folder created and entry after entry written. The size limit therefore works
 * twice: on what the archive declares, and on the bytes really read, through one counter that all
 * entries share. Once the folder exists, a guard removes it on each early return.
 */
#include "platform/linux_update/unpack_update.hpp"

#include "core/updater/updater_service.hpp"

#include <zip.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace leafmark::linux_update {
namespace {

namespace fs = std::filesystem;

// Read-only archives are discarded rather than closed: nothing is written back, and discarding cannot fail.
struct ArchiveCloser {
  void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const noexcept { zip_fclose(entry); }
};
// Acts only while the source is still ours: once an archive has opened from it, the pointer is
// released, because discarding the archive frees the source as well.
struct SourceFreer {
  void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;
using Source = std::unique_ptr<zip_source_t, SourceFreer>;

/// Removes the folder when it goes out of scope, unless the unpacking succeeded.
class FolderGuard {
 public:
  explicit FolderGuard(fs::path folder) : folder_(std::move(folder)) {}
  // A copy would remove the same folder a second time, possibly after the original was told to
  // keep it.
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;
  ~FolderGuard() {
    // An empty path is the sign that keep() was called.
    if (folder_.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // Call this only after the last step that can fail, since nothing removes the folder afterwards.
  void keep() { folder_.clear(); }

 private:
  fs::path folder_;
};

// The extension is passed with its dot and in lower case, as only the name's side is lowered:
// "Setup.RUN" matches ".run".
bool has_extension(const fs::path& name, std::string_view extension) {
  std::string ext = name.extension().string();
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == extension;
}

Result<fs::path> fresh_folder() {
  std::error_code failed;
  const fs::path temp = fs::temp_directory_path(failed);
  if (failed) return make_error("Could not find the temporary folder for the update.");
  std::string pattern = (temp / "leafmark-update-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X in place and creates the folder for the owner
  // alone, so `pattern` holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return make_error("Could not create a temporary folder for the update.");
  return fs::path(pattern);
}

Error too_large(std::uint64_t max_unpacked_bytes) {
  return make_error("The unpacked update is larger than " + updater::mebibytes_text(max_unpacked_bytes) + ".");
}

/// The sizes the archive's entries declare, added up; past the limit the archive is refused before anything is written.
bool declares_more_than(zip_t* archive, zip_int64_t count, std::uint64_t limit) {
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // An entry without a declared size adds nothing here; its bytes are still counted as they are
    // written.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
      continue;
    // The total never passes the limit, so the subtraction cannot wrap, whereas adding a huge
    // declared size first could. With a limit of 100 and a total of 60, a size of 40 passes and 41
    // is refused.
    if (stat.size > limit - total) return true;
    total += stat.size;
  }
  return false;
}

/// Writes one entry, counting its bytes against what is left of the limit (declared sizes can lie).
Result<void> write_entry(zip_t* archive, zip_uint64_t index, const fs::path& target, std::uint64_t& left,
                         std::uint64_t max_unpacked_bytes) {
  const Entry entry(zip_fopen_index(archive, index, 0));
  if (!entry) return {};
  std::ofstream out(target, std::ios::binary);
  std::array<char, 65536> buffer{};
  for (zip_int64_t read = 0; (read = zip_fread(entry.get(), buffer.data(), buffer.size())) > 0;) {
    // Checked before the write, so no byte past the limit reaches the disk. With 70000 left, a
    // first block of 65536 leaves 4464, and a following block of 5000 is refused.
    if (static_cast<std::uint64_t>(read) > left) return too_large(max_unpacked_bytes);
    left -= static_cast<std::uint64_t>(read);
    out.write(buffer.data(), read);
  }
  // A stream that failed to open or to write stays failed, so one test after the loop covers both.
  if (!out) return make_error("Could not write the update to " + target.string());
  return {};
}

}  // namespace

Result<fs::path> unpack_update(std::span<const unsigned char> archive_bytes, std::uint64_t max_unpacked_bytes) {
  // The length test comes first because the two index reads need it.
  if (archive_bytes.size() < 2 || archive_bytes[0] != 'P' || archive_bytes[1] != 'K')
    return make_error("invalid updater binary format");
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer: the bytes stay the caller's and must outlive the
  // archive.
  Source source(zip_source_buffer_create(archive_bytes.data(), archive_bytes.size(), 0, &error));
  if (!source) return make_error("invalid updater binary format");
  // On success the archive owns the source; on failure it is still ours to free.
  const Archive archive(zip_open_from_source(source.get(), ZIP_RDONLY, &error));
  zip_error_fini(&error);
  if (!archive) return make_error("invalid updater binary format");
  (void)source.release();

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (declares_more_than(archive.get(), count, max_unpacked_bytes)) return too_large(max_unpacked_bytes);
  auto folder = fresh_folder();
  if (!folder) return folder.error();
  FolderGuard guard(*folder);
  std::optional<fs::path> installer;
  std::uint64_t left = max_unpacked_bytes;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw_name = zip_get_name(archive.get(), index, 0);
    if (raw_name == nullptr) continue;
    // Normalising folds inner steps, so looking at the first component is enough: "a/../b.run"
    // becomes "b.run", while "a/../../b" becomes "../b" and is skipped.
    const fs::path name = fs::path(raw_name).lexically_normal();
    if (name.empty() || name.is_absolute() || *name.begin() == "..") continue;  // never outside the folder
    const fs::path target = *folder / name;
    std::error_code failed;
    if (std::string_view(raw_name).ends_with('/')) {
      fs::create_directories(target, failed);
      continue;
    }
    // Archives need not list their folders before the files in them. A failure is not tested here;
    // opening the file beneath then fails in write_entry.
    fs::create_directories(target.parent_path(), failed);
    if (auto written = write_entry(archive.get(), index, target, left, max_unpacked_bytes); !written)
      return written.error();
    if (!installer && has_extension(name, ".run")) installer = target;
  }
  if (!installer) return make_error("binary for the current target not found in the archive");
  std::error_code failed;
  // Files written through a stream carry no execute permission, so the installer could not be
  // started without this.
  fs::permissions(*installer, fs::perms::owner_all, fs::perm_options::replace, failed);
  if (failed) return make_error("Could not make the update installer runnable: " + failed.message());
  guard.keep();
  return *installer;
}

}  // namespace leafmark::linux_update
