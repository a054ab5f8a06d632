/*
 * Gives the tests their surroundings: a temporary folder, a host built on it, a recorder for exit
 * and restart requests, random texts, and a way to run the harness as a child process. Building a
 * `HostFixture` brings a whole host up, so a test can send commands at once through `call`, or
 * through `ok` and `error`, which also report a test failure when the outcome is the opposite one.
 * `run_harness` instead feeds input to a separate program and collects its output.
 */
#include "test_support.hpp"

#include "platform/linux_update/installer_hand_off.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>

namespace leafmark::test {

TempDir::TempDir() {
  std::random_device random;
  // Process id and random number keep test programs running side by side out of each other's
  // folders.
  path_ = std::filesystem::temp_directory_path() /
          ("leafmark-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code reports failure without throwing, as a destructor should; a
  // folder that cannot be removed is simply left.
  std::filesystem::remove_all(path_, ignored);
}

Result<void> RecordingProcess::exit(int code) {
  calls.push_back("exit " + std::to_string(code));
  return {};
}

Result<void> RecordingProcess::restart() {
  calls.emplace_back("restart");
  return {};
}

// Texts of every kind the writer treats apart: plain runs, quotes, backslashes, control bytes, DEL, UTF-8 of
// every length at the edges of what is well-formed, and bytes that are no UTF-8 at all.
std::string random_text(std::mt19937& random) {
  // Order matters: the last ten entries, U+FFFD and nine that are not UTF-8, are the ones `limit`
  // below cuts off. The NUL needs the counted constructor, as a plain literal would end at it.
  static const std::vector<std::string> pieces = {
      "Le Guin", " ", "\"", "\\", "\n", "\t", "\b", "\f", "\r", std::string(1, '\0'), "\x01", "\x1f", "\x7f", "/", "é",
      "ß", "Фёдор", "村上春樹", "😀", "\xed\x9f\xbf", "\xee\x80\x80", "\xf4\x8f\xbf\xbf", "\xef\xbf\xbd",
      // not UTF-8: a lone continuation, overlong forms, a surrogate, past U+10FFFF, cut short, bytes never used
      "\x80", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe6\x9d", "\xf0\x9f\x98", "\xff",
      "\xc2"};
  std::string text;
  const int count = std::uniform_int_distribution<int>(0, 6)(random);
  // Mostly well-formed, as the database's texts are, so the fast path is what gets compared.
  const bool any_bytes = std::uniform_int_distribution<int>(0, 9)(random) == 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t limit = any_bytes ? pieces.size() : pieces.size() - 10;
    text += pieces[std::uniform_int_distribution<std::size_t>(0, limit - 1)(random)];
  }
  return text;
}

const AppContext& generated_context() {
  // Built on the first call and shared by every fixture after that.
  static const AppContext context = build_generated_context({});
  return context;
}

HostFixture::HostFixture() {
  BridgeOptions options;
  options.local_origin = kLocalOrigin;
  options.channel_sink = [this](std::uint32_t, const Json& payload) { channel_messages.push_back(payload); };
  auto created = HostCore::create(generated_context(), {dir.path()}, std::move(options), process,
                                  linux_update::installer_hand_off());
  // A constructor cannot return a Result, so each failed step throws, which GoogleTest reports as
  // a failure of the test.
  if (!created) throw std::runtime_error(created.message());
  core = std::move(*created);
  if (auto started = core->start(); !started) throw std::runtime_error(started.message());
  auto services = shell::register_shell_services(*core, generated_context(), desktop);
  if (!services) throw std::runtime_error(services.message());
  shell = std::move(*services);
}

Result<Json> HostFixture::call(const std::string& command, Json args, const std::string& window,
                               const std::string& origin) {
  return core->bridge().call(CommandRequest{command, std::move(args), Caller{window, window, origin}});
}

Json HostFixture::ok(const std::string& command, Json args) {
  auto result = call(command, std::move(args));
  if (!result) {
    // Marks the test as failed but does not stop it; the caller goes on with a null value.
    ADD_FAILURE() << command << " failed: " << result.message();
    return nullptr;
  }
  return *result;
}

std::string HostFixture::error(const std::string& command, Json args, const std::string& window,
                               const std::string& origin) {
  auto result = call(command, std::move(args), window, origin);
  if (result) {
    ADD_FAILURE() << command << " succeeded with " << to_json_text(*result);
    return {};
  }
  return result.message();
}

HarnessRun run_harness(const std::filesystem::path& data_dir, const std::string& input) {
  std::array<int, 2> to_child{};
  std::array<int, 2> from_child{};
  if (::pipe(to_child.data()) != 0 || ::pipe(from_child.data()) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(to_child[0], STDIN_FILENO);
    ::dup2(from_child[1], STDOUT_FILENO);
    // Standard input and output are in place by now. A leftover write end of `to_child` would keep
    // the child from ever seeing the end of its own input.
    for (const int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
    const std::string dir = data_dir.string();
    ::execl(LEAFMARK_TEST_HARNESS, LEAFMARK_TEST_HARNESS, "--data-dir", dir.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  // Written from a second thread because a pipe holds a limited amount: with large input and
  // output, parent and child could each block on a full pipe and wait for the other.
  std::thread writer([&] {
    std::size_t written = 0;
    while (written < input.size()) {
      const auto n = ::write(to_child[1], input.data() + written, input.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::close(to_child[1]);
  });
  std::string output;
  std::array<char, 4096> buffer{};
  // `read` returns 0 once every write end is closed, which is why the parent closed its own above.
  for (ssize_t n = 0; (n = ::read(from_child[0], buffer.data(), buffer.size())) > 0;)
    output.append(buffer.data(), static_cast<std::size_t>(n));
  ::close(from_child[0]);
  writer.join();
  int status = 0;
  ::waitpid(child, &status, 0);
  HarnessRun run;
  // The child exits with 127 when the harness cannot be started; -1 stands for an end by signal.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) run.lines.push_back(Json::parse(line));
  return run;
}

}  // namespace leafmark::test
