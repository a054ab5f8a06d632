// Fuzz target: one message from the page, as the injected script sends it, read and checked before any command runs.
#include "serving/page_bridge.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): bytes viewed as text
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto checked = leafmark::check_page_message(kSecret, "leafmark://app", "leafmark://app/index.html", text);
  if (checked) (void)leafmark::to_json_text(checked->args);
  // The same text read as the window reads it, one command or a batch of them.
  auto read = leafmark::read_page_message(kSecret, "leafmark://app", "leafmark://app/index.html", text);
  if (read) {
    for (const auto& command : read->commands) {
      if (command) (void)leafmark::to_json_text(command->args);
    }
  }
  return 0;
}
