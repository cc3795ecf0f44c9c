// The libcurl backend of the Http service: one multi handle, advanced by curl_multi_perform at
// every poll (never waiting), so transfers progress between frames on the main thread. Host
// names are resolved by libcurl's own resolver thread and never block the poll.
#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/net/http.h"

namespace engine {

namespace {

// A transfer is an easy handle paired with a heap-allocated Transfer, kept in transfers_ under the
// caller's token. libcurl holds raw pointers into that Transfer (write data, error buffer, private
// pointer), so it must stay at one address until drop() has freed the handle; the unique_ptr keeps
// it there even when the map rehashes.
class CurlBackend final : public HttpBackend {
 public:
  CurlBackend() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
  }
  ~CurlBackend() override {
    // The easy handles have to leave the multi handle before it is cleaned up.
    for (auto& [token, t] : transfers_) drop(*t);
    transfers_.clear();
    if (multi_) curl_multi_cleanup(multi_);
    curl_global_cleanup();
  }
  CurlBackend(const CurlBackend&) = delete;
  CurlBackend& operator=(const CurlBackend&) = delete;

  void start(uint64_t token, const HttpRequest& request) override;
  // An unknown token is ignored, so cancelling a transfer that poll() has already reported does
  // nothing.
  void cancel(uint64_t token) override {
    auto it = transfers_.find(token);
    if (it == transfers_.end()) return;
    drop(*it->second);
    transfers_.erase(it);
  }
  void poll(const std::function<void(uint64_t, HttpResponse)>& done) override;
  void wait(std::chrono::microseconds most) override {
    if (!multi_) return HttpBackend::wait(most);
    // Wakes as soon as a transfer's socket (or libcurl's own timer) has something to do: a
    // refused connection or a reply ends the wait at once instead of at the end of a slice.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(most).count();
    // Rounding up turns a wait of 200 microseconds into 1 ms; rounding down would give 0 and
    // return at once. The cap of 1000 ms also keeps the value within an int.
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::min<int64_t>(ms, 1000)), nullptr);
  }

 private:
  struct Transfer {
    uint64_t token = 0;
    CURL* easy = nullptr;
    std::string body;
    size_t maxBytes = 0;
    bool tooLarge = false;
    float timeoutSeconds = 0;
    char error[CURL_ERROR_SIZE] = {};
  };

  // libcurl's write callback. The min() keeps the room left from wrapping below zero: with
  // maxBytes 100 and 90 bytes stored, 10 more fit and 11 end the transfer. tooLarge records the
  // reason, because libcurl itself then reports no more than a write error.
  static size_t receive(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (n > t->maxBytes - std::min(t->maxBytes, t->body.size())) {
      t->tooLarge = true;
      return 0;  // ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
  }
  // Clearing easy turns a second call into a no-op.
  void drop(Transfer& t) {
    if (!t.easy) return;
    curl_multi_remove_handle(multi_, t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
  }
  static HttpResponse outcome(Transfer& t, CURLcode code);

  CURLM* multi_ = nullptr;
  std::unordered_map<uint64_t, std::unique_ptr<Transfer>> transfers_;
};

void CurlBackend::start(uint64_t token, const HttpRequest& request) {
  auto t = std::make_unique<Transfer>();
  t->token = token;
  t->maxBytes = request.limits.maxBytes;
  t->timeoutSeconds = request.limits.timeoutSeconds;
  t->easy = curl_easy_init();
  if (!t->easy || !multi_) {
    std::snprintf(t->error, sizeof t->error, "the network library could not start a transfer");
    transfers_.emplace(token, std::move(t));
    return;
  }
  CURL* e = t->easy;
  // Zero means "no limit" to libcurl; the smallest real limit is taken instead.
  const long timeoutMs = std::max(1L, std::lround(request.limits.timeoutSeconds * 1000.0f));
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.limits.maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS,
                   static_cast<long>(std::max(0, request.limits.maxRedirects)));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  // Zero would switch libcurl's own check off, so it is not passed on; receive() then refuses the
  // first byte of a body. This option catches a size announced in advance, receive() one that
  // shows only as data comes in.
  if (request.limits.maxBytes > 0)
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<size_t>(request.limits.maxBytes, INT64_MAX)));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "lastconvoy/0.1");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlBackend::receive);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  // The transfer is stored even when this fails: with easy cleared, the next poll() reports the
  // message left in error.
  if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
    curl_easy_cleanup(e);
    t->easy = nullptr;
    std::snprintf(t->error, sizeof t->error, "the network library could not start a transfer");
  }
  transfers_.emplace(token, std::move(t));
}

// A status outside 200 to 299 is a failure here although libcurl calls it CURLE_OK. A 404 keeps
// its status, loses its body and gets the error "the server answered HTTP 404".
HttpResponse CurlBackend::outcome(Transfer& t, CURLcode code) {
  HttpResponse r;
  long status = 0;
  if (t.easy) curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  r.status = static_cast<int32_t>(status);
  if (code == CURLE_OK && status >= 200 && status < 300) {
    r.body = std::move(t.body);
    return r;
  }
  if (code == CURLE_OK)
    r.error = fmt::format("the server answered HTTP {}", status);
  else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    r.error = fmt::format("larger than {} bytes", t.maxBytes);
  else if (code == CURLE_OPERATION_TIMEDOUT)
    r.error = fmt::format("timed out after {:g} s ({})", t.timeoutSeconds,
                          t.error[0] ? t.error : curl_easy_strerror(code));
  else
    r.error = t.error[0] ? t.error : curl_easy_strerror(code);
  return r;
}

void CurlBackend::poll(const std::function<void(uint64_t, HttpResponse)>& done) {
  std::vector<std::pair<uint64_t, HttpResponse>> finished;
  // Transfers that could not even start fail at their first poll.
  for (auto& [token, t] : transfers_)
    if (!t->easy) finished.push_back({token, HttpResponse{0, {}, t->error}});
  int running = 0;
  if (multi_) curl_multi_perform(multi_, &running);
  int queued = 0;
  while (CURLMsg* msg = multi_ ? curl_multi_info_read(multi_, &queued) : nullptr) {
    if (msg->msg != CURLMSG_DONE) continue;
    Transfer* t = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
    if (!t) continue;
    finished.push_back({t->token, outcome(*t, msg->data.result)});
  }
  // cancel() erases from transfers_ and frees the easy handle, so it waits until the map walk and
  // the message queue are finished with both. It runs before done(), so the token is already
  // unknown when the caller hears of the outcome.
  for (auto& [token, response] : finished) {
    cancel(token);
    done(token, std::move(response));
  }
}

}  // namespace

std::unique_ptr<HttpBackend> makeCurlBackend() { return std::make_unique<CurlBackend>(); }

}  // namespace engine
