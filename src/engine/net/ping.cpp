/*
 * Measures a network round trip without blocking and tells whether any network is up.
 * PingService::start() picks the kind of Ping: a fixed answer when one is installed, a failed one
 * for an address that does not parse, else a UdpPing, which sends its query from its constructor.
 * The caller then polls isDone(), where UdpPing reads its socket and settles time() and error().
 * Failures also come back as a Ping, so callers need no second path for them.
 */
#include "engine/net/ping.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <random>

namespace engine {

// The error texts are worded to follow the quoted address, as PingService::start() joins them. On
// failure out is left untouched.
bool parsePingAddress(std::string_view text, PingAddress& out, std::string& error) {
  PingAddress a;
  std::string_view host = text, port;
  if (!text.empty() && text.front() == '[') {  // [v6]:port
    const size_t close = text.find(']');
    if (close == std::string_view::npos) {
      error = "has an opening bracket without a closing one";
      return false;
    }
    // In "[::1]:53" the closing bracket is at 4, so the host is the 3 characters from 1 on and the
    // port is "53".
    host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        error = "has text after the bracketed address";
        return false;
      }
      port = rest.substr(1);
    }
  } else if (text.find(':') != text.rfind(':')) {  // bare v6, no port
    host = text;
  } else if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  // inet_pton needs a terminated string, which a view does not promise.
  a.host = std::string(host);
  unsigned char buffer[sizeof(in6_addr)];
  if (inet_pton(AF_INET, a.host.c_str(), buffer) == 1) {
    a.ipv6 = false;
  } else if (inet_pton(AF_INET6, a.host.c_str(), buffer) == 1) {
    a.ipv6 = true;
  } else {
    error = "is not a numeric IPv4 or IPv6 address";
    return false;
  }
  if (!port.empty() || (text.size() > host.size() && text.back() == ':')) {
    uint32_t p = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || p == 0 ||
        p > 65535) {
      error = "has a port that is not a number from 1 to 65535";
      return false;
    }
    a.port = static_cast<uint16_t>(p);
  }
  out = std::move(a);
  return true;
}

bool networkInterfaceUp() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (const ifaddrs* i = list; i && !up; i = i->ifa_next) {
    // An entry may come without an address, so the pointer is tested before its family is read
    // below.
    if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const bool running = (i->ifa_flags & IFF_UP) != 0 && (i->ifa_flags & IFF_RUNNING) != 0;
    const int family = i->ifa_addr->sa_family;
    up = running && (family == AF_INET || family == AF_INET6);
  }
  freeifaddrs(list);
  return up;
}

namespace {

using Clock = std::chrono::steady_clock;

class FailedPing final : public Ping {
 public:
  explicit FailedPing(std::string error) : error_(std::move(error)) {}
  bool isDone() override { return true; }
  int32_t time() const override { return -1; }
  const std::string& error() const override { return error_; }

 private:
  std::string error_;
};

// Only isDone() advances the count, so time() stays at -1 for a caller that never polls.
class FixedPing final : public Ping {
 public:
  explicit FixedPing(int32_t ms) : ms_(ms) {}
  bool isDone() override { return ++polls_ >= 2; }
  int32_t time() const override { return polls_ >= 2 ? ms_ : -1; }
  const std::string& error() const override { return none_; }

 private:
  int32_t ms_;
  int polls_ = 0;
  std::string none_;
};

// One DNS query (the root's name servers) over UDP; the first datagram that carries its id is
// the answer, whatever it says.
class UdpPing final : public Ping {
 public:
  explicit UdpPing(const PingAddress& a) { start(a); }
  ~UdpPing() override {
    if (fd_ >= 0) ::close(fd_);
  }
  UdpPing(const UdpPing&) = delete;
  UdpPing& operator=(const UdpPing&) = delete;

  // Returns false for as long as nothing arrives. There is no time limit here: a caller that wants
  // one must keep it and destroy the ping, which closes the socket.
  bool isDone() override {
    if (done_) return true;
    std::array<unsigned char, 512> reply{};
    for (;;) {  // every datagram waiting, until the answer
      const ssize_t n = ::recv(fd_, reply.data(), reply.size(), MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
        return fail(std::strerror(errno));  // for example refused: nothing listens there
      }
      if (n >= 2 && reply[0] == query_[0] && reply[1] == query_[1]) break;
    }
    // The clock stops when a poll finds the answer, not when it arrived: one that came after 20 ms
    // but is polled at 33 ms reads as 33. Fractions are cut, so a very quick answer gives 0, which
    // still counts as answered.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent_);
    time_ = static_cast<int32_t>(std::min<int64_t>(elapsed.count(), INT32_MAX));
    done_ = true;
    return true;
  }
  int32_t time() const override { return time_; }
  const std::string& error() const override { return error_; }

 private:
  void start(const PingAddress& a);
  // Returns true so that isDone() can pass the result straight on as finished.
  bool fail(std::string why) {
    error_ = std::move(why);
    done_ = true;
    time_ = -1;
    return true;
  }

  int fd_ = -1;
  bool done_ = false;
  int32_t time_ = -1;
  std::string error_;
  std::array<unsigned char, 17> query_{};
  Clock::time_point sent_;
};

// The address has been through parsePingAddress(), so the inet_pton results are not checked again.
// A failure here sets done_, which keeps isDone() from reading a socket that never opened.
void UdpPing::start(const PingAddress& a) {
  sockaddr_storage to{};
  socklen_t length = 0;
  if (a.ipv6) {
    auto* s = reinterpret_cast<sockaddr_in6*>(&to);
    s->sin6_family = AF_INET6;
    s->sin6_port = htons(a.port);
    inet_pton(AF_INET6, a.host.c_str(), &s->sin6_addr);
    length = sizeof(sockaddr_in6);
  } else {
    auto* s = reinterpret_cast<sockaddr_in*>(&to);
    s->sin_family = AF_INET;
    s->sin_port = htons(a.port);
    inet_pton(AF_INET, a.host.c_str(), &s->sin_addr);
    length = sizeof(sockaddr_in);
  }
  fd_ = ::socket(a.ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    fail(std::strerror(errno));
    return;
  }
  // Header: id, recursion desired, one question; the question: the root, type NS, class IN.
  const uint16_t id = static_cast<uint16_t>(std::random_device{}());
  query_ = {static_cast<unsigned char>(id >> 8),
            static_cast<unsigned char>(id & 0xFF),
            0x01,
            0x00,
            0x00,
            0x01,
            0x00,
            0x00,
            0x00,
            0x00,
            0x00,
            0x00,
            0x00,
            0x00,
            0x02,
            0x00,
            0x01};
  // Taken before connect and send, so their cost is part of the measured time.
  sent_ = Clock::now();
  // Connected, so an unreachable port reports an error instead of staying silent.
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), length) != 0 ||
      ::send(fd_, query_.data(), query_.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0)
    fail(std::strerror(errno));
}

}  // namespace

bool PingService::reachable() const { return fixed_ ? fixed_->reachable : networkInterfaceUp(); }

std::unique_ptr<Ping> PingService::start(std::string_view asked) {
  const std::string_view address = override_.empty() ? asked : std::string_view(override_);
  // The fixed answer comes before any parsing, so even a malformed address gets it.
  if (fixed_) {
    if (!fixed_->reachable) return std::make_unique<FailedPing>("no network");
    return std::make_unique<FixedPing>(fixed_->milliseconds);
  }
  PingAddress a;
  std::string error;
  if (!parsePingAddress(address, a, error))
    return std::make_unique<FailedPing>("\"" + std::string(address) + "\" " + error);
  return std::make_unique<UdpPing>(a);
}

}  // namespace engine
