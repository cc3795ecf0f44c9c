/*
 * Hands out downloads as numbered slots and carries them from request to response. get() takes a
 * slot and either starts a transfer in the backend or queues a refusal; beginFrame() delivers the
 * refusals, then polls the backend, and both paths end in finish(), which fills the slot. An id
 * stays good until release() frees its slot, and a new generation tells the slot's next user
 * apart. HttpTransfer ties that release to its own lifetime through a plain pointer, so the
 * service must outlive it.
 */
#include "engine/net/http.h"

#include <cctype>
#include <thread>
#include <utility>

namespace engine {

// ---- addresses -------------------------------------------------------------------------------

bool isHttpUrl(std::string_view url) {
  // The prefix must be given in lower case, as only the address is folded. The cast is needed
  // because tolower is undefined for negative char values.
  auto startsWithNoCase = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  size_t rest = 0;
  if (startsWithNoCase("https://"))
    rest = 8;
  else if (startsWithNoCase("http://"))
    rest = 7;
  else
    return false;
  // A host must follow: at least one character before the path, query or fragment.
  return rest < url.size() && url[rest] != '/' && url[rest] != '?' && url[rest] != '#';
}

// Works byte by byte, so a UTF-8 character of several bytes becomes several escapes. A space
// (0x20) splits into 2 and 0 and gives "%20".
std::string urlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// ---- the service -----------------------------------------------------------------------------

Http& Http::of(World& world) {
  Http& http = world.service<Http>();
  if (!http.world_) {
    http.world_ = &world;
    world.addSubsystem(http);
  }
  return http;
}

Http::~Http() {
  // The backend goes first: it must not report into slots that are gone.
  backend_.reset();
  if (world_) world_->removeSubsystem(*this);
}

void Http::setBackend(std::unique_ptr<HttpBackend> backend) {
  // A request already waiting in refused_ gets a second entry here; finish() takes the first and
  // ignores the other, so the original error stands.
  for (uint32_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    if (s.used && !s.done) {
      const HttpId id{i, s.generation};
      if (backend_) backend_->cancel(token(id));
      refused_.push_back({id, HttpResponse{0, {}, "the network service was replaced"}});
    }
  }
  backend_ = std::move(backend);
}

HttpTransfer Http::get(HttpRequest request) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[index];
  // The generation skips 0 when it wraps, since 0 marks a null id.
  s.generation = s.generation + 1 == 0 ? 1 : s.generation + 1;
  s.used = true;
  s.done = false;
  s.response = {};
  const HttpId id{index, s.generation};
  ++pending_;
  if (!backend_)
    refused_.push_back({id, HttpResponse{0, {}, "no network service"}});
  else if (!isHttpUrl(request.url))
    refused_.push_back({id, HttpResponse{0, {}, "not an http or https address"}});
  else
    backend_->start(token(id), request);
  return HttpTransfer(*this, id);
}

Http::Slot* Http::slot(HttpId id) {
  if (id.isNull() || id.index >= slots_.size()) return nullptr;
  Slot& s = slots_[id.index];
  return s.used && s.generation == id.generation ? &s : nullptr;
}

const Http::Slot* Http::slot(HttpId id) const { return const_cast<Http*>(this)->slot(id); }

bool Http::isDone(HttpId id) const {
  const Slot* s = slot(id);
  return !s || s->done;
}

// The pointer aims into slots_, so it holds only until this id is released or the next get(),
// which may move the slots.
const HttpResponse* Http::response(HttpId id) const {
  const Slot* s = slot(id);
  return s && s->done ? &s->response : nullptr;
}

void Http::release(HttpId id) {
  Slot* s = slot(id);
  if (!s) return;
  if (!s->done) {
    if (backend_) backend_->cancel(token(id));
    --pending_;
  }
  // A leftover entry would make inFlightCount() too low, as it subtracts the size of refused_ from
  // pending_.
  std::erase_if(refused_, [&](const auto& r) { return r.first == id; });
  s->used = false;
  s->response = {};
  free_.push_back(id.index);
}

void Http::finish(HttpId id, HttpResponse response) {
  Slot* s = slot(id);
  if (!s || s->done) return;
  s->done = true;
  s->response = std::move(response);
  --pending_;
}

void Http::beginFrame(World&) {
  // The exchange empties refused_ first, so advance() sees only what the backend still holds.
  for (auto& [id, response] : std::exchange(refused_, {})) finish(id, std::move(response));
  advance();
}

void HttpBackend::wait(std::chrono::microseconds most) { std::this_thread::sleep_for(most); }

void Http::waitForNetwork(std::chrono::microseconds most) {
  if (most.count() <= 0) return;
  if (backend_)
    backend_->wait(most);
  else
    std::this_thread::sleep_for(most);
}

void Http::advance() {
  if (!backend_ || inFlightCount() == 0) return;
  backend_->poll([this](uint64_t t, HttpResponse response) {
    // Undoes token(): index 3 with generation 2 travels as 0x0000000200000003 and comes back as 3
    // and 2.
    finish({static_cast<uint32_t>(t & 0xffffffffu), static_cast<uint32_t>(t >> 32)},
           std::move(response));
  });
}

// ---- one request -----------------------------------------------------------------------------

HttpTransfer::HttpTransfer(HttpTransfer&& o) noexcept
    : http_(std::exchange(o.http_, nullptr)), id_(std::exchange(o.id_, {})) {}

HttpTransfer& HttpTransfer::operator=(HttpTransfer&& o) noexcept {
  // Without this test, moving a transfer onto itself would release its own request.
  if (this != &o) {
    if (http_) http_->release(id_);
    http_ = std::exchange(o.http_, nullptr);
    id_ = std::exchange(o.id_, {});
  }
  return *this;
}

HttpTransfer::~HttpTransfer() {
  if (http_) http_->release(id_);
}

const HttpResponse& HttpTransfer::response() const {
  static const HttpResponse kNone{0, {}, "no request"};
  static const HttpResponse kRunning{0, {}, "still running"};
  if (!http_) return kNone;
  const HttpResponse* r = http_->response(id_);
  return r ? *r : kRunning;
}

}  // namespace engine
