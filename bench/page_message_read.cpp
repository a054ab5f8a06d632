// Benchmark: the host's reading of one large message from the page, a backup piece of about 425 KB sent as
// "INSERT OR REPLACE INTO metadata" through plugin:sql|execute, against the JSON library's own parse of the
// same text (the reading the host had) and a plain copy of it (the least any reading costs), in the same
// run. Prints each one's cost per message (median and spread of the rounds) and the ratios.

#include "core/freed_memory.hpp"
#include "serving/page_bridge.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using leafmark::Json;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 15;
constexpr int kMessages = 20;
constexpr std::string_view kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr std::string_view kOrigin = "leafmark://app";

// As the page's client sends it: the arguments inline, the piece a JSON text of book records.
std::string backup_piece_message() {
  Json books = Json::array();
  for (int i = 0; books.dump().size() < 430000; ++i) {
    books.push_back({{"id", "b" + std::to_string(i)},
                     {"title", "Some title " + std::to_string(i)},
                     {"author", "Author \"" + std::to_string(i) + "\""},
                     {"note", std::string(100, 'x')}});
  }
  const Json args{{"db", "sqlite:leafmark.db"},
                  {"query", "INSERT OR REPLACE INTO metadata (key, value) VALUES ($1, $2)"},
                  {"values", Json::array({"backup:piece", books.dump().substr(0, 425000)})}};
  return R"({"secret":")" + std::string(kSecret) + R"(","command":"plugin:sql|execute","args":)" + args.dump() + "}";
}

template <class Read>
double seconds_per_message(const std::string& message, Read read) {
  const auto start = Clock::now();
  for (int i = 0; i < kMessages; ++i) read(message);
  return std::chrono::duration<double>(Clock::now() - start).count() / kMessages;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string spread(const std::vector<double>& values, double scale, const char* unit) {
  std::vector<double> scaled;
  for (const double value : values) scaled.push_back(value * scale);
  char text[96];
  std::snprintf(text, sizeof text, "%.3f %s [%.3f–%.3f]", median(scaled), unit,
                *std::min_element(scaled.begin(), scaled.end()), *std::max_element(scaled.begin(), scaled.end()));
  return text;
}

}  // namespace

int main() {
  // Large blocks come and go as in the window, which sets this at start.
  leafmark::keep_large_blocks_returnable();
  const std::string message = backup_piece_message();
  std::vector<double> copied;
  std::vector<double> library;
  std::vector<double> host;
  std::vector<double> library_ratios;
  std::vector<double> copy_ratios;
  std::size_t sink = 0;
  for (int round = 0; round < kRounds; ++round) {
    copied.push_back(seconds_per_message(message, [&](const std::string& text) {
      const std::string copy(text);
      sink += static_cast<unsigned char>(copy[copy.size() / 2]);
    }));
    library.push_back(seconds_per_message(message, [&](const std::string& text) { sink += Json::parse(text).size(); }));
    host.push_back(seconds_per_message(message, [&](const std::string& text) {
      auto read = leafmark::read_page_message(kSecret, kOrigin, "leafmark://app/index.html", text);
      if (!read || !read->commands.front()) {
        std::fprintf(stderr, "the message was refused\n");
        std::exit(1);
      }
      sink += read->commands.size();
    }));
    library_ratios.push_back(library.back() / host.back());
    copy_ratios.push_back(host.back() / copied.back());
  }
  std::printf("one page message of %zu bytes (a backup piece), %d rounds of %d messages (%zu)\n", message.size(),
              kRounds, kMessages, sink % 10);
  std::printf("plain copy:           %s per message\n", spread(copied, 1e3, "ms").c_str());
  std::printf("JSON library's parse: %s per message\n", spread(library, 1e3, "ms").c_str());
  std::printf("host's reading:       %s per message\n", spread(host, 1e3, "ms").c_str());
  std::printf("library's parse vs the host's reading: %.1f times [%.1f–%.1f]\n", median(library_ratios),
              *std::min_element(library_ratios.begin(), library_ratios.end()),
              *std::max_element(library_ratios.begin(), library_ratios.end()));
  std::printf("host's reading vs a plain copy: ratio %.1f [%.1f–%.1f]\n", median(copy_ratios),
              *std::min_element(copy_ratios.begin(), copy_ratios.end()),
              *std::max_element(copy_ratios.begin(), copy_ratios.end()));
  return 0;
}
