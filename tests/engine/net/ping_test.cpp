// The probe's round trip against a responder on the loopback address: answered and timed, slow,
// refused and silent; the fixed answer; the addresses it accepts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/net/ping.h"
#include "support/udp_responder.h"
#include "support/world_fixture.h"

namespace {

using namespace std::chrono_literals;
using testing_support::UdpResponder;

// Polls as a frame loop would, every 2 ms, for at most `limit`.
bool pollUntilDone(engine::Ping& ping, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ping.isDone()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

class Pings : public testing_support::WorldFixture {
 protected:
  engine::PingService& service() { return engine::PingService::of(*world); }
};

// Bounded by the test's own clock around the ping rather than by a fixed figure, so a loaded
// machine that polls late cannot fail it while a wrong unit or a made-up time still does.
TEST_F(Pings, AnAnswerIsTimedOnTheWallClock) {
  using Clock = std::chrono::steady_clock;
  const auto elapsedMs = [](Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
  };
  UdpResponder fast;
  UdpResponder slow(150ms);
  const auto quickStart = Clock::now();
  auto quick = service().start(fast.address());
  ASSERT_TRUE(pollUntilDone(*quick));
  const auto quickBound = elapsedMs(quickStart);
  EXPECT_TRUE(quick->answered());
  EXPECT_GE(quick->time(), 0);
  EXPECT_LE(quick->time(), quickBound);
  const auto lateStart = Clock::now();
  auto late = service().start(slow.address());
  // The fast answer may already wait at the first poll; the slow one shows that starting
  // returns without waiting for it.
  EXPECT_FALSE(late->isDone()) << "never waits for the answer in the call that starts it";
  ASSERT_TRUE(pollUntilDone(*late));
  const auto lateBound = elapsedMs(lateStart);
  EXPECT_GE(late->time(), 150);
  EXPECT_LE(late->time(), lateBound);
  EXPECT_EQ(slow.received(), 1);
}

TEST_F(Pings, NothingListeningFailsAndSilenceNeverEnds) {
  int port = 0;
  {
    UdpResponder closed;  // a port that was free a moment ago and is closed now
    port = std::stoi(closed.address().substr(10));
  }
  auto refused = service().start("127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(pollUntilDone(*refused));
  EXPECT_FALSE(refused->answered());
  EXPECT_EQ(refused->time(), -1);
  EXPECT_FALSE(refused->error().empty());

  UdpResponder silent(0ms, true);
  auto waiting = service().start(silent.address());
  EXPECT_FALSE(pollUntilDone(*waiting, 100ms));
  EXPECT_EQ(waiting->time(), -1);
}

TEST_F(Pings, AFixedAnswerSendsNothingAndComesOnTheSecondPoll) {
  UdpResponder responder;
  service().setFixedAnswer(engine::PingService::FixedAnswer{true, 119});
  auto ping = service().start(responder.address());
  EXPECT_FALSE(ping->isDone());
  EXPECT_TRUE(ping->isDone());
  EXPECT_EQ(ping->time(), 119);
  EXPECT_TRUE(service().reachable());
  service().setFixedAnswer(engine::PingService::FixedAnswer{false, 0});
  EXPECT_FALSE(service().reachable());
  auto offline = service().start(responder.address());
  EXPECT_TRUE(offline->isDone());
  EXPECT_FALSE(offline->answered());
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(responder.received(), 0);
}

TEST_F(Pings, TheOverrideAddressIsAskedInstead) {
  UdpResponder responder;
  service().setAddressOverride(responder.address());
  auto ping = service().start("not an address");
  ASSERT_TRUE(pollUntilDone(*ping));
  EXPECT_TRUE(ping->answered());
}

TEST(PingAddresses, NumericAddressesWithOrWithoutAPort) {
  struct Row {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  };
  for (const Row& r :
       {Row{"192.0.2.53", true, "192.0.2.53", 53}, Row{"192.0.2.53:5353", true, "192.0.2.53", 5353},
        Row{"[2001:db8::1]:53", true, "2001:db8::1", 53},
        Row{"2001:db8::1", true, "2001:db8::1", 53}, Row{"[::1]", true, "::1", 53},
        Row{"dns.example:53", false, "", 0}, Row{"192.0.2.53:0", false, "", 0},
        Row{"192.0.2.53:65536", false, "", 0}, Row{"192.0.2.53:", false, "", 0},
        Row{"[::1", false, "", 0}, Row{"", false, "", 0}}) {
    engine::PingAddress a;
    std::string error;
    EXPECT_EQ(engine::parsePingAddress(r.text, a, error), r.ok) << r.text;
    if (!r.ok) {
      EXPECT_FALSE(error.empty()) << r.text;
      continue;
    }
    EXPECT_EQ(a.host, r.host);
    EXPECT_EQ(a.port, r.port);
  }
  auto bad = engine::PingService{}.start("dns.example");
  EXPECT_TRUE(bad->isDone());
  EXPECT_NE(bad->error().find("numeric"), std::string::npos);
}

}  // namespace
