/*
 * Performs one blocking GET through libcurl. https_get checks the address, configures an easy
 * handle and points both libcurl callbacks at a single Transfer on its own stack. on_header
 * records the announced length, on_body collects the bytes and passes each piece on, and both
 * consult the size limit and can stop the transfer. When libcurl returns, https_get turns the
 * Transfer and the result code into an answer or an error.
 */
#include "core/updater/https_fetch.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace leafmark::updater {
namespace {

// State of one call, reached from the callbacks through their user pointer. The handler and the
// limit are borrowed from the caller's arguments, which outlive it because the transfer runs
// synchronously inside https_get.
struct Transfer {
  CURL* handle = nullptr;
  FetchAnswer answer;
  const PieceHandler* on_piece = nullptr;
  const BodyLimit* limit = nullptr;
  bool too_large = false;
};

/// Whether a body of `length` bytes is more than the limit allows; such a body is never held.
bool over_limit(Transfer& transfer, std::uint64_t length) {
  if (transfer.limit == nullptr || length <= transfer.limit->bytes) return false;
  // Remembered here because libcurl reports a stopped callback only as a generic write error;
  // https_get looks at this flag first to answer the refusal text.
  transfer.too_large = true;
  return true;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  const auto colon = line.find(':');
  if (line.starts_with("HTTP/")) transfer->answer.content_length.reset();  // a new answer (after a redirect)
  // Header names are case-insensitive, and HTTP/2 sends them in lower case.
  if (colon != std::string_view::npos && lower(line.substr(0, colon)) == "content-length") {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())) != 0) value.remove_suffix(1);
    // A value that is not a plain number leaves the length unknown; the limit is then enforced by
    // on_body alone.
    transfer->answer.content_length = parse_content_length(value);
    // Returning less than the line's length ends the transfer before any of the body arrives.
    if (transfer->answer.content_length && over_limit(*transfer, *transfer->answer.content_length)) return 0;
  }
  return size * count;
}

// NOLINTNEXTLINE(readability-non-const-parameter): libcurl's callback type
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (length == 0) return 0;
  // The status line of the answer being delivered (after any redirect) has arrived before its body.
  curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &transfer->answer.status);
  // Tested before the append, so the stored body never grows past the limit: with a limit of 10
  // and 8 bytes held, a piece of 2 is taken and a piece of 3 ends the transfer.
  if (over_limit(*transfer, transfer->answer.body.size() + length)) return 0;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libcurl hands bytes as char
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  transfer->answer.body.insert(transfer->answer.body.end(), bytes, bytes + length);
  if (transfer->on_piece != nullptr && *transfer->on_piece) (*transfer->on_piece)({bytes, length}, transfer->answer);
  return length;
}

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool is_secure_url(const std::string& url) { return lower(url.substr(0, 8)) == "https://"; }

std::optional<unsigned long long> parse_content_length(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  // Nineteen digits reach at most 9999999999999999999, which fits 64 bits, so the sum below cannot
  // overflow; twenty digits could.
  if (value.empty() || value.size() > 19) return std::nullopt;
  unsigned long long number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<unsigned long long>(c - '0');
  }
  return number;
}

Result<FetchAnswer> https_get(const FetchRequest& request, const PieceHandler& on_piece) {
  if (!is_secure_url(request.url)) return make_error("The update address must use a secure protocol like `https`.");
  global_init_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return make_error("The HTTPS client could not start.");
  struct curl_slist* raw_headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    std::string line = name;
    line += ": ";
    line += value;
    raw_headers = curl_slist_append(raw_headers, line.c_str());
  }
  // Must stay alive until curl_easy_perform is done, since libcurl keeps only the pointer to the
  // list.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(raw_headers, &curl_slist_free_all);

  Transfer transfer;
  transfer.on_piece = &on_piece;
  if (request.limit) transfer.limit = &*request.limit;
  CURL* handle = curl.get();
  transfer.handle = handle;
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  // is_secure_url saw only the first address; this holds redirects to https as well.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  if (!request.user_agent.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  // Zero or a negative value sets no time limit.
  if (request.timeout_ms && *request.timeout_ms > 0)
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(*request.timeout_ms));
  if (request.proxy) curl_easy_setopt(handle, CURLOPT_PROXY, request.proxy->c_str());
  if (!request.ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, request.ca_file.c_str());

  const CURLcode code = curl_easy_perform(handle);
  if (transfer.too_large) return make_error(request.limit->refusal);
  if (code != CURLE_OK)
    return make_error(std::string("error sending request for url (") + request.url + "): " + curl_easy_strerror(code));
  // on_body never runs for an answer without a body, so the status is read once more here.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.answer.status);
  return std::move(transfer.answer);
}

}  // namespace leafmark::updater
