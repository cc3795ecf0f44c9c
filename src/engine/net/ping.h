// A ping-like round trip and the device's reachability. A ping sends one DNS query over UDP to a
// numeric address (a resolver) and times the answer on the steady wall clock; it never blocks:
// isDone() polls its non-blocking socket. The world's PingService starts pings and says whether
// any network is up; runs that must repeat install a fixed answer instead of measuring.
//
//   std::unique_ptr<engine::Ping> p = engine::PingService::of(world).start("192.0.2.53:53");
//   ... every frame: if (p->isDone()) use(p->time());   // milliseconds, -1 without an answer
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/scene/world.h"

namespace engine {

/// A numeric address and port ("192.0.2.53", "192.0.2.53:53", "[2001:db8::1]:53").
struct PingAddress {
  std::string host;  // numeric IPv4 or IPv6, without brackets
  uint16_t port = 53;
  bool ipv6 = false;
};
/// Reads an address; false with `error` set ("is not a numeric address", "bad port").
[[nodiscard]] bool parsePingAddress(std::string_view text, PingAddress& out, std::string& error);

/// True when a network interface other than loopback is up and has an address.
bool networkInterfaceUp();

class Ping {
 public:
  virtual ~Ping() = default;
  /// Polls without waiting; true once answered or failed.
  virtual bool isDone() = 0;
  /// The round trip in whole milliseconds once answered; -1 before and after a failure.
  virtual int32_t time() const = 0;
  /// Why it failed (empty while running and after an answer).
  virtual const std::string& error() const = 0;
  bool answered() const { return time() >= 0; }
};

/// The world's pings.
class PingService {
 public:
  static PingService& of(World& world) { return world.service<PingService>(); }

  /// An answer given instead of measuring: whether the device has a network, and the round
  /// trip every ping reports (on its second poll, so an answer never comes in the frame it was
  /// asked for). Nothing is sent.
  struct FixedAnswer {
    bool reachable = true;
    int32_t milliseconds = 30;
  };
  void setFixedAnswer(std::optional<FixedAnswer> answer) { fixed_ = answer; }
  const std::optional<FixedAnswer>& fixedAnswer() const { return fixed_; }

  /// An address every ping goes to instead of the one asked for (empty: none).
  void setAddressOverride(std::string address) { override_ = std::move(address); }

  /// Whether the device reports any network: the fixed answer's, or networkInterfaceUp().
  bool reachable() const;
  /// Starts a ping to `address`; a bad address gives a ping that has failed.
  [[nodiscard]] std::unique_ptr<Ping> start(std::string_view address);

 private:
  std::optional<FixedAnswer> fixed_;
  std::string override_;
};

}  // namespace engine
