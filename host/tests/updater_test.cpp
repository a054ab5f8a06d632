// The update service against a loopback HTTPS server with a throw-away certificate authority, a real
// minisign key pair made here, and a recording installer launcher.
#include "core/updater/https_fetch.hpp"
#include "core/updater/updater_service.hpp"
#include "core/updater/minisign.hpp"
#include "platform/linux_update/spawn_installer.hpp"
#include "platform/linux_update/unpack_update.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using leafmark::Json;
using leafmark::test::generated_context;
using leafmark::test::kLocalOrigin;
using leafmark::test::TempDir;

// The command goes through the system shell with its output discarded, so a failure shows the
// command text only. A failed ASSERT_EQ leaves just this function: the test is marked as failed,
// but the caller carries on.
void run(const std::string& command) { ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command; }

// Binary mode keeps the bytes as they are. A file that can't be opened reads as an empty string,
// so a missing file shows up in the caller's comparison, not as an error here.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream is closed at the end of the statement, so the bytes are written out before
// the function returns and another process, such as minisign in sign(), can read them.
void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string base64(const std::string& bytes) {
  // The length from libsodium counts a closing NUL. Three input bytes give 5 here: four Base64
  // characters and the NUL.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // Drops the NUL that sodium_bin2base64 wrote, since it would otherwise travel as part of the
  // text into manifests and settings.
  out.resize(out.size() - 1);
  return out;
}

/// A ZIP archive in memory holding the given files.
std::string zip_of(const std::map<std::string, std::string>& files) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  // zip_close gives up the archive's reference to the source. This extra reference keeps the
  // buffer alive so that the finished bytes can be read afterwards; zip_source_free at the end
  // releases it.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  // The map hands out names in sorted order, so entries are added by name and not in the order the
  // test wrote them: "../escape.run" comes before "README.txt".
  for (const auto& [name, content] : files) {
    // The copy must come from malloc: the last argument of zip_source_buffer, 1, makes libzip
    // release it with free. It also has to outlive this loop, because libzip reads the content
    // only in zip_close.
    void* copy = std::malloc(content.size());
    std::memcpy(copy, content.data(), content.size());
    zip_file_add(archive, name.c_str(), zip_source_buffer(archive, copy, content.size(), 1), ZIP_FL_OVERWRITE);
  }
  // The archive is written into the buffer here; before this call there is nothing to read back.
  zip_close(archive);
  zip_source_open(buffer);
  // Seeking to the end and asking for the position gives the archive's size; the second seek goes
  // back to the start for the read.
  zip_source_seek(buffer, 0, SEEK_END);
  const auto size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::string out(static_cast<std::size_t>(size), '\0');
  zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(buffer);
  zip_source_free(buffer);
  return out;
}

/// A listening socket on a free loopback port.
int loopback_listener(int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which asks the kernel to pick a free one, so parallel
  // test runs don't compete for a fixed port.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 16);
  // getsockname replaces the requested port 0 with the port the kernel chose; it arrives in
  // network byte order.
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return listener;
}

// One canned answer. The defaults let a test write {200, body} and get a Content-Length header.
struct Route {
  int status = 200;
  std::string body;
  // When false, the header is left out and the client learns the end of the body only from the
  // closing connection. Tests use this to reach code that can't know the size in advance.
  bool content_length = true;
};

/// A tiny HTTPS server on a free loopback port: one request per connection, answers from a route table.
class LoopbackHttps {
 public:
  LoopbackHttps(const fs::path& cert, const fs::path& key) {
    // A client that stops reading (an answer over its limit) must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(context_, cert.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM);
    listener_ = loopback_listener(port_);
    // Started last, because serve() uses the TLS context and the listener at once from its own
    // thread.
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackHttps() {
    // The flag is set before the socket is shut down, so the thread finds it when it wakes. The
    // shutdown makes a blocked accept return with an error, which ends serve().
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // The thread may still be answering a client with the TLS context, so it has to finish before
    // the context is freed.
    thread_.join();
    SSL_CTX_free(context_);
  }

  // Replaces an earlier answer for the same path, also while the server runs; tests rely on this
  // to change the manifest between two checks. The lock is needed because the server thread looks
  // routes up.
  void route(const std::string& path, Route answer) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(answer);
  }
  [[nodiscard]] std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Returns a copy taken under the lock, so the test can look through it while the server thread
  // appends.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Handles connections one after another on a single thread. A client whose TLS handshake fails
  // is closed without an answer and leaves no entry in the request list.
  void serve() {
    while (!stopping_) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      SSL* tls = SSL_new(context_);
      SSL_set_fd(tls, client);
      if (SSL_accept(tls) == 1) answer(tls);
      SSL_shutdown(tls);
      SSL_free(tls);
      ::close(client);
    }
  }

  void answer(SSL* tls) {
    std::string request;
    char buffer[4096];
    // Reads until the blank line that ends the request head, which may arrive in several pieces. A
    // client that disconnects earlier gets no answer and isn't recorded.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int read = SSL_read(tls, buffer, sizeof buffer);
      if (read <= 0) return;
      request.append(buffer, static_cast<std::size_t>(read));
    }
    // Takes the text between the first two spaces. In "GET /release.zip HTTP/1.1" the path starts
    // at 4 and the next space is at 16, so 12 characters are cut out: "/release.zip".
    const auto path_start = request.find(' ') + 1;
    const std::string path = request.substr(path_start, request.find(' ', path_start) - path_start);
    // The answer for a path without a route; the endpoint fallback test depends on this 404.
    Route route{404, "not found", true};
    {
      std::lock_guard lock(mutex_);
      // Recorded before the answer is sent, so a test that has received its answer is sure to find
      // the request in requests(). Unknown paths are recorded too.
      requests_.push_back(request.substr(0, request.find("\r\n\r\n")));
      // The route is copied so that the lock is free again before the possibly slow write to the
      // client.
      if (const auto found = routes_.find(path); found != routes_.end()) route = found->second;
    }
    std::ostringstream head;
    head << "HTTP/1.1 " << route.status << " X\r\nConnection: close\r\n";
    // A 204 answer has no body, so it gets neither a length nor, below, any content, whatever the
    // route holds.
    if (route.status != 204 && route.content_length) head << "Content-Length: " << route.body.size() << "\r\n";
    head << "\r\n";
    const std::string text = head.str() + (route.status == 204 ? "" : route.body);
    SSL_write(tls, text.data(), static_cast<int>(text.size()));
  }

  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
  // Guards routes_ and requests_, which the test thread and the server thread share.
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
};

/// One launch the service asked for.
struct Launch {
  // The path as the service passed it to the launcher. The recording launcher doesn't run it.
  fs::path program;
  std::vector<std::string> args;
  // The program file's bytes, read at the moment of the launch, so a test can compare them after
  // the folder is gone.
  std::string content;
};

// Runs the real update service behind a real bridge; only the server, the installer launch and the
// process control are replaced. A test sets routes, calls start() once its settings are final,
// sends commands through call(), and then looks at messages_, launches_ and process_.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path dir = temp_.path();
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 "
        "-keyout " +
        (dir / "tls.key").string() + " -out " + (dir / "tls.crt").string());
    // -W makes a key without a password; otherwise minisign would ask for one here and on each
    // signature. Only right.pub is given to the service; the second pair produces well-formed
    // signatures from a key it doesn't trust.
    run("minisign -G -f -W -p " + (dir / "right.pub").string() + " -s " + (dir / "right.key").string());
    run("minisign -G -f -W -p " + (dir / "wrong.pub").string() + " -s " + (dir / "wrong.key").string());
    server_ = std::make_unique<LoopbackHttps>(dir / "tls.crt", dir / "tls.key");
  }

  /// Signs `bytes` with the named key and answers the Base64 text of the ".sig" file.
  std::string sign(const std::string& bytes, const std::string& key = "right") {
    // The counter gives each signed content its own file, so a second signature in the same test
    // doesn't overwrite the first.
    const fs::path file = temp_.path() / ("release-" + std::to_string(signed_++));
    write_file(file, bytes);
    run("minisign -S -s " + (temp_.path() / (key + ".key")).string() + " -m " + file.string() + " -x " + file.string() +
        ".sig");
    return base64(read_file(file.string() + ".sig"));
  }

  // The service fills in the placeholders: the default becomes "/latest-linux-x86_64.json", the
  // path that serve_manifest() answers on.
  leafmark::updater::UpdaterSettings settings(const std::string& endpoint = "/latest-{{target}}-{{arch}}.json") {
    leafmark::updater::UpdaterSettings out;
    out.endpoints = {server_->url(endpoint)};
    // The public key is passed as the Base64 of the whole key file, the same form sign() uses for
    // signature files.
    out.pubkey = base64(read_file(temp_.path() / "right.pub"));
    out.ca_file = (temp_.path() / "tls.crt").string();
    // Stands for the arguments of the running program; the service hands them to the installer
    // after "--args".
    out.current_args = {"--from-test"};
    out.current_version = generated_context().version;
    return out;
  }

  /// A bridge carrying only the update service, with the window's real permission tables.
  void start(leafmark::updater::UpdaterSettings chosen,
             std::uint64_t max_unpacked = leafmark::linux_update::kMaxUnpackedBytes) {
    leafmark::BridgeOptions options;
    options.local_origin = kLocalOrigin;
    // Collects channel messages under a lock, as the sink may be called from a thread other than
    // the test's.
    options.channel_sink = [this](std::uint32_t, const Json& payload) {
      std::lock_guard lock(messages_mutex_);
      messages_.push_back(payload);
    };
    bridge_ = std::make_unique<leafmark::Bridge>(generated_context().permissions, std::move(options));
    auto registered = bridge_->register_service(
        leafmark::updater::make_updater_service(std::move(chosen), resources_, process_,
                                                {[max_unpacked](std::span<const unsigned char> archive) {
                                                   return leafmark::linux_update::unpack_update(archive, max_unpacked);
                                                 },
                                                 [this](const fs::path& program, const std::vector<std::string>& args) {
                                                   // Reads the installer now, while it surely exists,
                                                   // and reports success, so the service goes on to its
                                                   // exit step. RecordingProcess notes that step
                                                   // instead of ending the test.
                                                   launches_.push_back({program, args, read_file(program)});
                                                   return leafmark::Result<void>{};
                                                 }}));
    ASSERT_TRUE(registered);
  }

  // Adds the plugin prefix, so "check" is sent as "plugin:updater|check", from the main window at
  // the local origin. The call therefore passes through the bridge's permission check like one
  // from the page.
  leafmark::Result<Json> call(const std::string& command, Json args) {
    return bridge_->call({"plugin:updater|" + command, std::move(args), {"main", "main", kLocalOrigin}});
  }

  // Fits only the default endpoint of settings(); tests that choose other endpoints set their
  // routes directly.
  void serve_manifest(const Json& manifest) { server_->route("/latest-linux-x86_64.json", {200, manifest.dump()}); }

  // The signature is inserted unchecked, so a test can pass any text. The lower-case "t" and "z"
  // in the date are deliberate input: the service is expected to answer them in upper case.
  Json release_manifest(const std::string& version, const std::string& signature) {
    return Json{{"version", version},
                {"notes", "Fixes"},
                {"pub_date", "2026-12-01t10:00:00z"},
                {"platforms", {{"linux-x86_64", {{"url", server_->url("/release.zip")}, {"signature", signature}}}}}};
  }

  std::vector<Json> messages() {
    std::lock_guard lock(messages_mutex_);
    return messages_;
  }

  TempDir temp_;
  std::unique_ptr<LoopbackHttps> server_;
  leafmark::ResourceTable resources_;
  leafmark::test::RecordingProcess process_;
  std::vector<Launch> launches_;
  std::mutex messages_mutex_;
  std::vector<Json> messages_;
  // Declared after the members that its sink and launcher write to, so it is destroyed before
  // them.
  std::unique_ptr<leafmark::Bridge> bridge_;
  int signed_ = 0;
  const std::string installer_ = "#!/bin/sh\necho installed \"$@\"\n";
};

TEST_F(UpdaterTest, ChecksDownloadsVerifiesAndHandsOverTheInstaller) {
  const std::string release = zip_of({{"README.txt", "notes"}, {"leafmark-installer.run", installer_}});
  server_->route("/release.zip", {200, release});
  serve_manifest(release_manifest("1.1.0", sign(release)));
  start(settings());

  auto offered = call("check", Json{{"timeout", 20000}});
  ASSERT_TRUE(offered) << offered.message();
  EXPECT_EQ((*offered)["currentVersion"], "1.0.3");
  EXPECT_EQ((*offered)["version"], "1.1.0");
  EXPECT_EQ((*offered)["date"], "2026-12-01T10:00:00Z");
  EXPECT_EQ((*offered)["body"], "Fixes");
  // The raw manifest keeps the date exactly as served, while the "date" field above is normalised.
  EXPECT_EQ((*offered)["rawJson"]["pub_date"], "2026-12-01t10:00:00z");
  const auto requests = server_->requests();
  // A check fetches the manifest and nothing else; the archive is requested only on download.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("GET /latest-linux-x86_64.json "), std::string::npos);
  EXPECT_NE(requests[0].find("Accept: application/json"), std::string::npos);

  auto installed = call("download_and_install", Json{{"rid", (*offered)["rid"]}, {"onEvent", "__CHANNEL__:4"}});
  ASSERT_TRUE(installed) << installed.message();
  const auto sent = messages();
  // The smallest complete run is Started, one Progress, Finished and the closing end message.
  ASSERT_GE(sent.size(), 4u);
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i]["index"], i);
  EXPECT_EQ(sent.front()["message"], (Json{{"event", "Started"}, {"data", {{"contentLength", release.size()}}}}));
  std::size_t received = 0;
  // Skips Started at the front and Finished and the end message at the back. Writing i + 2 on the
  // left avoids subtracting from an unsigned size.
  for (std::size_t i = 1; i + 2 < sent.size(); ++i) {
    EXPECT_EQ(sent[i]["message"]["event"], "Progress");
    received += sent[i]["message"]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, release.size());
  EXPECT_EQ(sent[sent.size() - 2]["message"], (Json{{"event", "Finished"}}));
  EXPECT_EQ(sent.back()["end"], true);

  ASSERT_EQ(launches_.size(), 1u);
  EXPECT_EQ(launches_[0].program.filename(), "leafmark-installer.run");
  EXPECT_EQ(launches_[0].content, installer_);
  EXPECT_EQ(launches_[0].args,
            (std::vector<std::string>{"--passive", "--restart", "--update", "--args", "--from-test"}));
  EXPECT_EQ(process_.calls, (std::vector<std::string>{"exit 0"}));
  // The unpacked installer is left in place for the launched program to use, outside temp_, so the
  // test removes its folder itself.
  fs::remove_all(launches_[0].program.parent_path());
}

TEST_F(UpdaterTest, NothingRunsUnlessTheSignatureMatchesTheTrustedKey) {
  const std::string release = zip_of({{"leafmark-installer.run", installer_}});
  // Signed with the trusted key but never served. Its signature is genuine, just for other bytes,
  // which is what the first case needs.
  const std::string tampered = zip_of({{"leafmark-installer.run", installer_ + "rm -rf ~\n"}});
  const std::string legacy_unreadable = "bm90IGEgc2lnbmF0dXJl";  // Base64 of a text that is no signature file
  const std::vector<std::pair<std::string, std::string>> cases = {
      {sign(tampered), "The update signature does not match the downloaded file."},
      {sign(release, "wrong"), "The update was signed with a different key than the one this program trusts."},
      {"%%%",
       "The update signature is not a valid Base64 text; it must be the contents of the \".sig\" file as a text."},
      {legacy_unreadable, "The update signature is not a minisign signature file."},
  };
  // The same good archive is served in every case, so the signature alone decides the outcome.
  server_->route("/release.zip", {200, release});
  start(settings());
  for (const auto& [signature, message] : cases) {
    serve_manifest(release_manifest("2.0.0", signature));
    auto offered = call("check", Json::object());
    // The check still succeeds with a bad signature, because the signature is verified only once
    // the file has been downloaded.
    ASSERT_TRUE(offered) << offered.message();
    auto installed = call("download_and_install", Json{{"rid", (*offered)["rid"]}, {"onEvent", "__CHANNEL__:1"}});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.message(), message);
  }
  EXPECT_TRUE(launches_.empty());
  EXPECT_TRUE(process_.calls.empty());
}

TEST_F(UpdaterTest, AVerifiedFileWithoutAnInstallerIsRefused) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {zip_of({{"README.txt", "no installer"}, {"../escape.run", installer_}}),
       "binary for the current target not found in the archive"},
      {"MZ not an archive", "invalid updater binary format"},
  };
  start(settings());
  for (const auto& [release, message] : cases) {
    server_->route("/release.zip", {200, release});
    // Correctly signed, so the refusal comes from the archive step and not from the signature.
    serve_manifest(release_manifest("2.0.0", sign(release)));
    auto offered = call("check", Json::object());
    ASSERT_TRUE(offered);
    EXPECT_EQ(call("download_and_install", Json{{"rid", (*offered)["rid"]}, {"onEvent", "__CHANNEL__:1"}}).message(),
              message);
  }
  // An entry that climbs one level out of a folder directly under the temporary folder would land
  // here.
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "escape.run"));
  EXPECT_TRUE(launches_.empty());
}

TEST_F(UpdaterTest, ATrustedCommentChangedAfterSigningIsRefused) {
  const std::string release = zip_of({{"leafmark-installer.run", installer_}});
  std::string file;
  // sodium_init returns 1 when the library was already set up, so both 0 and 1 count as success.
  ASSERT_EQ(sodium_init() >= 0, true);
  {
    const std::string signature = sign(release);
    // Decoded bytes are fewer than their Base64 characters, so the text's own length is room
    // enough; the real length is cut to size below.
    std::vector<unsigned char> raw(signature.size());
    std::size_t length = 0;
    sodium_base642bin(raw.data(), raw.size(), signature.data(), signature.size(), nullptr, &length, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    file.assign(raw.begin(), raw.begin() + static_cast<long>(length));
  }
  // The leading line break keeps the search from matching inside "untrusted comment: " on the
  // first line. The searched text is 18 characters long, so the position is the first character of
  // the comment itself.
  const auto at = file.find("\ntrusted comment: ") + 18;
  // The signature over the file stays intact; only the global signature, which also covers this
  // comment, no longer fits.
  file.insert(at, "forged ");
  server_->route("/release.zip", {200, release});
  serve_manifest(release_manifest("2.0.0", base64(file)));
  start(settings());
  auto offered = call("check", Json::object());
  ASSERT_TRUE(offered);
  auto installed = call("download_and_install", Json{{"rid", (*offered)["rid"]}, {"onEvent", "__CHANNEL__:1"}});
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.message(), "The update signature's trusted comment does not match its global signature.");
  EXPECT_TRUE(launches_.empty());
}

TEST_F(UpdaterTest, OffersNothingFor204OrAVersionThatIsNotHigher) {
  start(settings());
  server_->route("/latest-linux-x86_64.json", {204, ""});
  auto none = call("check", Json::object());
  ASSERT_TRUE(none) << none.message();
  EXPECT_TRUE(none->is_null());
  // The same version, a lower one, and a pre-release of the same version, which semantic
  // versioning ranks below 1.0.3.
  for (const char* version : {"1.0.3", "1.0.2", "1.0.3-beta.1"}) {
    serve_manifest(release_manifest(version, "x"));
    auto result = call("check", Json::object());
    ASSERT_TRUE(result) << result.message();
    EXPECT_TRUE(result->is_null()) << version;
  }
}

TEST_F(UpdaterTest, ReportsTheManifestAndEndpointFailures) {
  start(settings());
  // Each manifest has one defect: no url, no signature, a date in the wrong format, or a platform
  // table without this system.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json{{"version", "1.2.0"}, {"signature", "x"}}, "the `url` field was not set on the updater response"},
      {Json{{"version", "1.2.0"}, {"url", "https://x"}}, "the `signature` field was not set on the updater response"},
      {Json{{"version", "1.2.0"}, {"url", "https://x"}, {"signature", "x"}, {"pub_date", "1 Dec 2026"}},
       "invalid value for `pub_date`: not an RFC 3339 date-time"},
      {Json{{"version", "1.2.0"}, {"platforms", {{"windows-x86_64", {{"url", "https://x"}, {"signature", "x"}}}}}},
       "None of the fallback platforms [`linux-x86_64`] were found in the response `platforms` object"},
  };
  for (const auto& [manifest, message] : cases) {
    serve_manifest(manifest);
    auto result = call("check", Json::object());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.message(), message);
  }
  server_->route("/latest-linux-x86_64.json", {500, "boom"});
  EXPECT_EQ(call("check", Json::object()).message(), "Could not fetch a valid release JSON from the remote");
}

TEST_F(UpdaterTest, AcceptsTheManifestNameKeyAndFallsBackToTheNextEndpoint) {
  auto chosen = settings();
  // The first path has no route and answers 404, so the second is tried. Its percent-encoded
  // braces must be recognised as a placeholder too: target becomes "linux" and the version 1.0.3,
  // giving "/linux/1.0.3.json".
  chosen.endpoints = {server_->url("/missing.json"), server_->url("/%7B%7Btarget%7D%7D/{{current_version}}.json")};
  start(chosen);
  // Uses "name" instead of "version", with a leading "v" that the result drops. Without pub_date,
  // the date in the answer is null.
  server_->route("/linux/1.0.3.json", {200, Json{{"name", "v1.4.0"}, {"url", "https://x"}, {"signature", "s"}}.dump()});
  auto result = call("check", Json::object());
  ASSERT_TRUE(result) << result.message();
  EXPECT_EQ((*result)["version"], "1.4.0");
  EXPECT_TRUE((*result)["date"].is_null());
}

TEST_F(UpdaterTest, AVersionTooLargeForSixtyFourBitsIsInvalidAndTheNextEndpointIsTried) {
  auto chosen = settings();
  chosen.endpoints = {server_->url("/huge.json"), server_->url("/good.json")};
  start(chosen);
  // The major number is 2^64, one more than an unsigned 64-bit integer can hold.
  server_->route("/huge.json",
                 {200, Json{{"version", "18446744073709551616.0.0"}, {"url", "https://x"}, {"signature", "s"}}.dump()});
  server_->route("/good.json", {200, Json{{"version", "1.5.0"}, {"url", "https://x"}, {"signature", "s"}}.dump()});
  auto result = call("check", Json::object());
  ASSERT_TRUE(result) << result.message();
  EXPECT_EQ((*result)["version"], "1.5.0");

  // With both endpoints failing, the expected message is the one about the first endpoint's
  // version, not about the 500 status.
  server_->route("/good.json", {500, "down"});
  EXPECT_EQ(call("check", Json::object()).message(), "invalid value for `version`: not a semantic version");
}

TEST_F(UpdaterTest, AFailedDownloadSendsNoProgressBeforeItsError) {
  // The error answer has a body of 4096 bytes on purpose, so there is data that could wrongly be
  // reported as progress.
  server_->route("/release.zip", {404, std::string(4096, 'x')});
  serve_manifest(release_manifest("1.1.0", "s"));
  start(settings());
  auto offered = call("check", Json::object());
  ASSERT_TRUE(offered);
  EXPECT_EQ(call("download", Json{{"rid", (*offered)["rid"]}, {"onEvent", "__CHANNEL__:5"}}).message(),
            "Download request failed with status: 404");
  for (const auto& sent : messages()) {
    // Messages without an event, such as the one that closes the channel, are allowed.
    if (!sent.contains("message")) continue;
    ADD_FAILURE() << "an event reached the page before the failure: " << sent.dump();
  }
}

/// Arrays nested `depth` deep around a number.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

TEST_F(UpdaterTest, AManifestTooLargeOrNestedTooDeepIsRefusedInWords) {
  start(settings());
  // The notes alone fill 1 MiB, so the other fields push the manifest over the limit.
  const std::string large =
      Json{{"version", "1.2.0"}, {"url", "https://x"}, {"signature", "s"}, {"notes", std::string(1 << 20, 'n')}}.dump();
  const std::string deep =
      R"({"version":"1.2.0","url":"https://x","signature":"s","extra":)" + nested_arrays(100000) + "}";
  // The large manifest is sent with and without a length header, so the limit has to hold for the
  // bytes received and not only for the announced size.
  const std::vector<std::pair<Route, std::string>> cases = {
      {{200, large, true}, "The update manifest is larger than 1 MiB."},
      {{200, large, false}, "The update manifest is larger than 1 MiB."},
      {{200, deep, true}, "the updater response is nested deeper than 128 levels"},
  };
  for (const auto& [route, message] : cases) {
    server_->route("/latest-linux-x86_64.json", route);
    auto result = call("check", Json::object());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.message(), message);
  }
  // Just inside the limits, the same manifest is read.
  const std::string within =
      R"({"version":"1.2.0","url":"https://x","signature":"s","extra":)" + nested_arrays(127) + "}";
  // 127 arrays inside the outer object make exactly 128 levels, the deepest that is accepted.
  server_->route("/latest-linux-x86_64.json", {200, within});
  auto offered = call("check", Json::object());
  ASSERT_TRUE(offered) << offered.message();
  EXPECT_EQ((*offered)["version"], "1.2.0");
}

TEST_F(UpdaterTest, ADownloadLargerThanItsLimitIsRefusedAndNothingIsKept) {
  auto chosen = settings();
  chosen.max_download_bytes = 1 << 20;
  start(chosen);
  // 2 + 1048575 = 1048577 bytes, one more than the limit of 1048576.
  const std::string release = std::string(2, 'P') + std::string((1 << 20) - 1, 'x');
  for (const bool announced : {true, false}) {
    server_->route("/release.zip", {200, release, announced});
    // A valid signature leaves the size as the only reason for a refusal.
    serve_manifest(release_manifest("1.1.0", sign(release)));
    auto offered = call("check", Json::object());
    ASSERT_TRUE(offered) << offered.message();
    auto bytes = call("download", Json{{"rid", (*offered)["rid"]}, {"onEvent", "__CHANNEL__:1"}});
    ASSERT_FALSE(bytes) << announced;
    EXPECT_EQ(bytes.message(), "The update download is larger than 1 MiB.");
    EXPECT_EQ(call("download_and_install", Json{{"rid", (*offered)["rid"]}, {"onEvent", "__CHANNEL__:2"}}).message(),
              "The update download is larger than 1 MiB.");
  }
  // The end message has no "message" field; the defaults turn it into an empty event name instead
  // of an exception.
  for (const auto& sent : messages()) EXPECT_NE(sent.value("message", Json::object()).value("event", ""), "Finished");
  EXPECT_TRUE(launches_.empty());
  EXPECT_TRUE(process_.calls.empty());
}

TEST_F(UpdaterTest, AnArchiveThatUnpacksPastItsLimitIsRefusedBeforeAnythingIsWritten) {
  // Pointing TMPDIR at an empty folder of its own lets the test see whatever the unpacking step
  // leaves in the temporary folder.
  const fs::path scratch = temp_.path() / "tmp";
  fs::create_directories(scratch);
  const char* saved = std::getenv("TMPDIR");
  // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
  const std::string previous = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", scratch.c_str(), 1);
  // About 2 KiB of archive unpacking to 2 MiB, past a limit of 1 MiB.
  const std::string release =
      zip_of({{"leafmark-installer.run", installer_}, {"padding.bin", std::string(2 << 20, '\0')}});
  server_->route("/release.zip", {200, release});
  serve_manifest(release_manifest("1.1.0", sign(release)));
  start(settings(), 1 << 20);
  auto offered = call("check", Json::object());
  ASSERT_TRUE(offered) << offered.message();
  auto installed = call("download_and_install", Json{{"rid", (*offered)["rid"]}, {"onEvent", "__CHANNEL__:1"}});
  // Restored before the assertions on the result, since a failed ASSERT would return early and
  // leave the changed variable to later tests. A variable that wasn't set is removed, not set to
  // empty.
  if (saved != nullptr)
    ::setenv("TMPDIR", previous.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.message(), "The unpacked update is larger than 1 MiB.");
  EXPECT_TRUE(fs::is_empty(scratch));
  EXPECT_TRUE(launches_.empty());
  EXPECT_TRUE(process_.calls.empty());
  // Confirms that the archive itself is small, so it was the unpacked size that went over the
  // limit.
  EXPECT_LT(release.size(), 64u << 10);
}

TEST(MinisignVerifier, EmptyTextsAreRefusedInWords) {
  const std::vector<unsigned char> data{'a'};
  // One text is empty in each call. The test asks for a refusal with some message, not for a
  // particular wording.
  auto empty_key = leafmark::updater::verify_minisign(data, "", "c2ln");
  ASSERT_FALSE(empty_key);
  EXPECT_FALSE(empty_key.message().empty());
  auto empty_signature = leafmark::updater::verify_minisign(data, "c2ln", "");
  ASSERT_FALSE(empty_signature);
  EXPECT_FALSE(empty_signature.message().empty());
}

TEST_F(UpdaterTest, HonoursTheTimeOutThePageSends) {
  // A listener that never answers the TLS handshake.
  int port = 0;
  // The kernel completes the TCP connection for a listening socket even if accept is never called,
  // so the client connects and then waits for the TLS handshake.
  const int silent = loopback_listener(port);
  auto chosen = settings();
  chosen.endpoints = {"https://127.0.0.1:" + std::to_string(port) + "/latest.json"};
  start(chosen);
  const auto began = std::chrono::steady_clock::now();
  auto result = call("check", Json{{"timeout", 300}});
  const auto took = std::chrono::steady_clock::now() - began;
  ::close(silent);
  ASSERT_FALSE(result);
  EXPECT_NE(result.message().find("Timeout was reached"), std::string::npos) << result.message();
  // Far above the requested 300 milliseconds to allow for a slow machine, yet short enough to show
  // that the page's value was used.
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST_F(UpdaterTest, RefusesPlainHttpEndpointsAndDownloads) {
  auto chosen = settings();
  chosen.endpoints = {"http://127.0.0.1:1/latest.json"};
  start(chosen);
  EXPECT_EQ(call("check", Json::object()).message(),
            "The configured updater endpoint must use a secure protocol like `https`.");

  auto other = settings();
  // start() builds the new bridge before it replaces the old one, so the first is dropped here to
  // keep the two from existing together.
  bridge_.reset();
  start(other);
  // The check accepts this manifest; the plain HTTP address is refused only when the download is
  // asked for.
  serve_manifest(Json{{"version", "1.2.0"}, {"url", "http://127.0.0.1:1/release.zip"}, {"signature", "s"}});
  auto offered = call("check", Json::object());
  ASSERT_TRUE(offered);
  EXPECT_EQ(call("download_and_install", Json{{"rid", (*offered)["rid"]}, {"onEvent", "__CHANNEL__:1"}}).message(),
            "The update download must use a secure protocol like `https`.");
}

TEST_F(UpdaterTest, DownloadThenInstallThroughHandlesAndAFailedStatus) {
  // The installer lies in a subfolder, which shows that the search goes below the top level. That
  // is why the cleanup further down removes the parent's parent.
  const std::string release = zip_of({{"bin/leafmark-installer.run", installer_}});
  server_->route("/release.zip", {200, release, false});
  serve_manifest(release_manifest("1.1.0", sign(release)));
  start(settings());
  auto offered = call("check", Json::object());
  ASSERT_TRUE(offered);
  const Json rid = (*offered)["rid"];
  auto bytes =
      call("download",
           Json{{"rid", rid}, {"onEvent", "__CHANNEL__:2"}, {"headers", Json::array({Json::array({"X-Test", "1"})})}});
  ASSERT_TRUE(bytes) << bytes.message();
  // The route sends no Content-Length, so the Started event reports null instead of a size.
  EXPECT_EQ(messages().front()["message"]["data"]["contentLength"], nullptr);
  EXPECT_NE(server_->requests().back().find("X-Test: 1"), std::string::npos);
  // An unknown bytes id fails without using up the update handle, which the next call uses again.
  EXPECT_EQ(call("install", Json{{"updateRid", rid}, {"bytesRid", 999}}).message(), "The resource id 999 is invalid.");
  auto installed = call("install", Json{{"updateRid", rid}, {"bytesRid", *bytes}});
  ASSERT_TRUE(installed) << installed.message();
  ASSERT_EQ(launches_.size(), 1u);
  fs::remove_all(launches_[0].program.parent_path().parent_path());

  // The update handle is still open after an install. Once it is closed, the same id must be
  // refused.
  ASSERT_TRUE(resources_.close(static_cast<std::uint32_t>(rid.get<int>())));
  EXPECT_EQ(call("download", Json{{"rid", rid}, {"onEvent", "__CHANNEL__:2"}}).message(),
            "The resource id " + rid.dump() + " is invalid.");

  server_->route("/release.zip", {503, "busy"});
  auto again = call("check", Json::object());
  ASSERT_TRUE(again);
  EXPECT_EQ(call("download_and_install", Json{{"rid", (*again)["rid"]}, {"onEvent", "__CHANNEL__:3"}}).message(),
            "Download request failed with status: 503");
}

TEST(LinuxInstallerHandOff, StartsTheProgramWithItsArgumentsAndNoShell) {
  TempDir dir;
  const fs::path program = dir.path() / "installer.run";
  const fs::path marker = dir.path() / "marker";
  // The script writes its arguments to the marker with "|" after each one, so the boundaries
  // between them stay visible.
  write_file(program, "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + marker.string() + "\"\n");
  fs::permissions(program, fs::perms::owner_all);
  // The second argument would be split at the space and the semicolon if a shell read it; it has
  // to arrive in one piece.
  ASSERT_TRUE(leafmark::linux_update::spawn_installer(program, {"--update", "a b; echo no"}));
  // The installer runs on its own, so the test polls for its marker, for about 2 seconds at most.
  for (int i = 0; i < 100 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The shell creates the marker when it opens the redirection, before printf has written to it;
  // the pause gives the text time to arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(read_file(marker), "--update|a b; echo no|");
}

}  // namespace

namespace {

TEST(UpdateHandOff, AWorkerTaskMayRunTheExitStepsThatStopEveryWorker) {
  // Left alive on purpose: the detached worker still leaves its loop after the test has seen the flag.
  auto& pool = *new leafmark::WorkerPool(2);
  // Static, so the flag still exists if the worker sets it after the test has returned.
  static std::atomic<bool> stopped = false;
  pool.post([&pool] {
    // Called from one of the pool's own workers: if shutdown waited for this very thread to end,
    // the next line would not be reached.
    pool.shutdown();
    stopped = true;
  });
  // Waits about 2 seconds at most, so a shutdown that blocks appears as a failed expectation and
  // not as a hanging test.
  for (int i = 0; i < 200 && !stopped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(stopped);
}

}  // namespace
