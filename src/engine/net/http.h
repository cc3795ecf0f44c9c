// HTTP downloads that never block a frame. The world's Http service starts GET requests and
// advances them once per frame (a subsystem's beginFrame); a routine waits for one frame by frame:
//
//   engine::HttpTransfer t = engine::Http::of(world()).get({url, {.maxBytes = 1u << 20}});
//   co_await engine::waitUntil([&t] { return t.done(); });
//   if (t.response().ok()) use(t.response().body); else log(t.response().error);
//
// Transfers happen in a backend: libcurl's multi interface (makeCurlBackend) for the game, a
// test's fake elsewhere. A world without a backend installed fails every request with an error,
// so nothing reaches the network unless whoever runs the world asked for it. Details are in
// docs/services/net.md.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/world.h"

namespace engine {

/// Limits of one request; a transfer past any of them fails with an error naming it.
struct HttpLimits {
  size_t maxBytes = 1u << 20;  // of the body
  float timeoutSeconds = 15;   // of the whole transfer, connecting included (real time)
  int32_t maxRedirects = 3;    // followed, to http and https addresses only
};

/// A GET request. Only http and https addresses are fetched; TLS certificates and host names
/// are always verified.
struct HttpRequest {
  std::string url;
  HttpLimits limits;
};

/// The outcome of a finished request.
struct HttpResponse {
  int32_t status = 0;  // the final HTTP status code; 0 when no response arrived
  std::string body;    // the bytes as received (empty on failure)
  std::string error;   // empty on success; otherwise one line saying why
  bool ok() const { return error.empty(); }
};

/// Identifies a request inside the Http service: a slot and its generation (0 is null).
struct HttpId {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool isNull() const { return generation == 0; }
  friend bool operator==(HttpId, HttpId) = default;
};

/// Where transfers happen. Calls come from the main thread only.
class HttpBackend {
 public:
  virtual ~HttpBackend() = default;
  /// Starts a transfer known by `token` from now on.
  virtual void start(uint64_t token, const HttpRequest& request) = 0;
  /// Drops a transfer that has not finished; its outcome is never reported.
  virtual void cancel(uint64_t token) = 0;
  /// Advances every transfer without waiting and reports the ones that finished.
  virtual void poll(const std::function<void(uint64_t token, HttpResponse response)>& done) = 0;
  /// Waits at most `most`, and no longer than until a transfer has something to do, for a loop
  /// that waits on the network between polls. The default sleeps the whole time.
  virtual void wait(std::chrono::microseconds most);
};

/// libcurl's multi interface: transfers progress a little at every poll, on the main thread.
std::unique_ptr<HttpBackend> makeCurlBackend();

/// True for an absolute http:// or https:// address with a host (letters of the scheme in
/// any case).
bool isHttpUrl(std::string_view url);
/// Percent-encodes every byte but letters, digits and "-._~" (for a query parameter's value).
std::string urlEncode(std::string_view text);

class HttpTransfer;

/// The world's HTTP service (a frame subsystem).
class Http final : public Subsystem {
 public:
  /// The world's service, created and registered on first use (with no backend).
  static Http& of(World& world);
  Http() = default;
  ~Http() override;
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  /// Replaces the backend; requests in flight in the old one fail ("the network service was
  /// replaced").
  void setBackend(std::unique_ptr<HttpBackend> backend);
  bool hasBackend() const { return backend_ != nullptr; }

  /// Starts a GET. A request that cannot be made (no backend, not an http or https address)
  /// finishes with its error at the next frame, like any other.
  [[nodiscard]] HttpTransfer get(HttpRequest request);

  /// Whether the request has finished; an unknown or released id reads as finished.
  bool isDone(HttpId id) const;
  /// The response of a finished request; nullptr while it runs and for unknown ids.
  const HttpResponse* response(HttpId id) const;
  /// Cancels a running request and forgets it (its id reads as unknown afterwards).
  void release(HttpId id);
  /// Requests started and not yet finished.
  size_t pendingCount() const { return pending_; }
  /// Requests the network is still working on (those refused at once are not among them).
  size_t inFlightCount() const {
    // A request refused when the backend is replaced may be listed twice.
    return pending_ > refused_.size() ? pending_ - refused_.size() : 0;
  }
  /// Advances the transfers between frames, for a loop that waits on the network: what
  /// finishes reads as done from now on, as if the next frame had polled it.
  void advance();
  /// Waits at most `most` for the network: less when a transfer has something to do sooner.
  void waitForNetwork(std::chrono::microseconds most);

  void beginFrame(World& world) override;
  const char* profileName() const override { return "downloads"; }

 private:
  struct Slot {
    uint32_t generation = 0;
    bool used = false;
    bool done = false;
    HttpResponse response;
  };
  static uint64_t token(HttpId id) { return (uint64_t{id.generation} << 32) | id.index; }
  Slot* slot(HttpId id);
  const Slot* slot(HttpId id) const;
  void finish(HttpId id, HttpResponse response);

  World* world_ = nullptr;
  std::unique_ptr<HttpBackend> backend_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  std::vector<std::pair<HttpId, HttpResponse>> refused_;  // reported at the next frame
  size_t pending_ = 0;
};

/// Owns one request: cancels it (if still running) and forgets it when destroyed, so a routine
/// that ends early leaves nothing behind.
class [[nodiscard]] HttpTransfer {
 public:
  HttpTransfer() = default;
  HttpTransfer(Http& http, HttpId id) : http_(&http), id_(id) {}
  HttpTransfer(HttpTransfer&& o) noexcept;
  HttpTransfer& operator=(HttpTransfer&& o) noexcept;
  HttpTransfer(const HttpTransfer&) = delete;
  ~HttpTransfer();

  HttpId id() const { return id_; }
  bool done() const { return !http_ || http_->isDone(id_); }
  /// The response once done; an empty failed response for an empty transfer.
  const HttpResponse& response() const;

 private:
  Http* http_ = nullptr;
  HttpId id_;
};

}  // namespace engine
