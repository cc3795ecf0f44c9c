// The HTTP service against a real server on the loopback address: downloads progress while
// frames run, and every limit (size, time, redirects, protocols, certificates) ends a transfer
// with an error that says which.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/net/http.h"
#include "support/loopback_server.h"
#include "support/world_fixture.h"

namespace {

using engine::Http;
using engine::HttpLimits;
using engine::HttpRequest;
using engine::HttpTransfer;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

class HttpService : public testing_support::WorldFixture {
 protected:
  HttpService() { http().setBackend(engine::makeCurlBackend()); }
  Http& http() { return Http::of(*world); }

  /// Runs frames (about a millisecond apart, like a fast machine) until `t` is done or
  /// `seconds` of wall time passed; returns the frames run and the longest one.
  struct Run {
    int frames = 0;
    double longestFrameSeconds = 0;
    double seconds = 0;
  };
  Run runUntilDone(const HttpTransfer& t, double seconds = 10) {
    Run r;
    const auto start = Clock::now();
    while (!t.done() && Clock::now() - start < std::chrono::duration<double>(seconds)) {
      const auto begin = Clock::now();
      frames(1);
      r.longestFrameSeconds = std::max(r.longestFrameSeconds,
                                       std::chrono::duration<double>(Clock::now() - begin).count());
      ++r.frames;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r;
  }
  engine::HttpResponse fetch(const std::string& url, HttpLimits limits = {}) {
    HttpTransfer t = http().get({url, limits});
    runUntilDone(t);
    EXPECT_TRUE(t.done()) << url;
    return t.response();
  }

  testing_support::LoopbackServer server;
};

TEST_F(HttpService, DownloadsWhileFramesRunAndReportsTheServersRefusal) {
  server.serve("/a.txt", "hello over the loopback", "text/plain");
  HttpTransfer t = http().get({server.url("/a.txt")});
  EXPECT_FALSE(t.done()) << "nothing happens before the next frame";
  EXPECT_EQ(http().pendingCount(), 1u);
  const Run run = runUntilDone(t);
  ASSERT_TRUE(t.done());
  EXPECT_GE(run.frames, 1);
  EXPECT_TRUE(t.response().ok()) << t.response().error;
  EXPECT_EQ(t.response().status, 200);
  EXPECT_EQ(t.response().body, "hello over the loopback");
  EXPECT_EQ(http().pendingCount(), 0u);

  const engine::HttpResponse missing = fetch(server.url("/none"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.error, "the server answered HTTP 404");
  EXPECT_TRUE(missing.body.empty());
}

// A loop that waits on the network between frames (the headless runner) advances the transfers
// itself: a finished one reads as done at once; a request refused at once is not in flight,
// so nothing waits for it, and it still finishes with the next frame.
TEST_F(HttpService, TransfersAdvanceBetweenFramesAndRefusalsAreNotWaitedFor) {
  server.serve("/b.txt", "between frames", "text/plain");
  HttpTransfer t = http().get({server.url("/b.txt")});
  HttpTransfer refused = http().get({"ftp://127.0.0.1/x"});
  EXPECT_EQ(http().pendingCount(), 2u);
  EXPECT_EQ(http().inFlightCount(), 1u) << "the refusal is not the network's";
  const auto start = Clock::now();
  while (!t.done() && Clock::now() - start < std::chrono::seconds(10)) {
    http().advance();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(t.done()) << "without a frame";
  EXPECT_EQ(t.response().body, "between frames");
  EXPECT_EQ(http().inFlightCount(), 0u);
  EXPECT_FALSE(refused.done()) << "a refusal is reported by the next frame, as before";
  frames(1);
  ASSERT_TRUE(refused.done());
  EXPECT_EQ(refused.response().error, "not an http or https address");
  EXPECT_EQ(http().pendingCount(), 0u);
}

// A wait for the network ends when a transfer has something to do (a connection made, a reply
// come in), not at the end of the longest wait it was allowed: a whole download takes less
// than one such wait.
TEST_F(HttpService, AWaitForTheNetworkEndsWhenATransferHasSomethingToDo) {
  server.serve("/c.txt", "woken by the reply", "text/plain");
  HttpTransfer t = http().get({server.url("/c.txt")});
  const auto start = Clock::now();
  for (int waits = 0; !t.done() && waits < 20; ++waits) {
    http().advance();
    if (!t.done()) http().waitForNetwork(std::chrono::seconds(4));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_TRUE(t.done());
  EXPECT_EQ(t.response().body, "woken by the reply");
  EXPECT_LT(seconds, 3.0) << "a wait lasted its whole length although the reply had come";
}

TEST_F(HttpService, EveryLimitEndsTheTransferWithAnErrorNamingIt) {
  const std::string big(2000, 'x');
  server.serve("/big", big);
  server.serveChunked("/big-chunked", big);
  server.serve("/end", "arrived");
  // /r3 -> /r2 -> /r1 -> /end: three redirects.
  server.redirect("/r1", "/end");
  server.redirect("/r2", "/r1");
  server.redirect("/r3", "/r2");
  server.redirect("/to-file", "file:///etc/hostname");
  struct Row {
    std::string url;
    HttpLimits limits;
    std::string body, error;  // one of them
  };
  const Row rows[] = {
      {server.url("/big"), {.maxBytes = 2000}, big, ""},
      {server.url("/big"), {.maxBytes = 1999}, "", "larger than 1999 bytes"},
      {server.url("/big-chunked"), {.maxBytes = 1999}, "", "larger than 1999 bytes"},
      {server.url("/r3"), {.maxRedirects = 3}, "arrived", ""},
      {server.url("/r3"), {.maxRedirects = 2}, "", "Maximum (2) redirects followed"},
      {server.url("/r1"), {.maxRedirects = 0}, "", "the server answered HTTP 302"},
      {server.url("/to-file"), {}, "", "Protocol \"file\" not supported"},
      {"ftp://127.0.0.1/x", {}, "", "not an http or https address"},
      {"/relative/path", {}, "", "not an http or https address"},
  };
  for (const Row& r : rows) {
    const engine::HttpResponse got = fetch(r.url, r.limits);
    if (r.error.empty()) {
      EXPECT_EQ(got.error, "") << r.url;
      EXPECT_EQ(got.body, r.body) << r.url;
    } else {
      EXPECT_THAT(got.error, HasSubstr(r.error)) << r.url;
      EXPECT_TRUE(got.body.empty()) << r.url;
    }
  }
}

TEST_F(HttpService, AStalledServerTimesOutWhileFramesKeepRunning) {
  server.stall("/slow");
  HttpTransfer t = http().get({server.url("/slow"), {.timeoutSeconds = 0.4f}});
  const Run run = runUntilDone(t, 5);
  ASSERT_TRUE(t.done());
  EXPECT_THAT(t.response().error, HasSubstr("timed out after 0.4 s"));
  EXPECT_GE(run.seconds, 0.35);
  EXPECT_LT(run.seconds, 3.0);
  // A frame that waited for the network would last the whole 0.4 s time-out; the bounds leave
  // room for a loaded machine that runs few, slow frames.
  EXPECT_GE(run.frames, 10) << "the frame loop went on while the server said nothing";
  EXPECT_LT(run.longestFrameSeconds, 0.3) << "no frame waited for the network";
}

TEST_F(HttpService, ACertificateNobodyVouchesForIsRefused) {
  // A self-signed certificate for 127.0.0.1, made for this test.
  const auto dir =
      std::filesystem::temp_directory_path() / ("lc-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout " +
      key + " -out " + cert + " >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a certificate here";
  testing_support::LoopbackServer tls(
      std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()));
  tls.serve("/secret", "should never arrive");
  const engine::HttpResponse got = fetch(tls.url("/secret", "https"));
  EXPECT_THAT(got.error, HasSubstr("certificate"));
  EXPECT_TRUE(got.body.empty());
  EXPECT_EQ(tls.hits("/secret"), 0) << "the request was never sent";
  std::filesystem::remove_all(dir);
}

TEST_F(HttpService, ATransferDroppedEarlyIsCancelledAndItsIdNeverReadsAgain) {
  server.stall("/slow");
  engine::HttpId old;
  {
    HttpTransfer t = http().get({server.url("/slow")});
    old = t.id();
    frames(2);
    EXPECT_EQ(http().pendingCount(), 1u);
  }
  EXPECT_EQ(http().pendingCount(), 0u);
  EXPECT_TRUE(http().isDone(old)) << "an unknown id reads as done";
  EXPECT_EQ(http().response(old), nullptr);
  server.serve("/a", "a");
  HttpTransfer again = http().get({server.url("/a")});
  EXPECT_EQ(again.id().index, old.index) << "the slot is reused";
  EXPECT_NE(again.id().generation, old.generation);
  runUntilDone(again);
  EXPECT_EQ(http().response(old), nullptr) << "the old id does not read the new response";
  EXPECT_EQ(again.response().body, "a");
}

TEST_F(HttpService, WithoutABackendNothingLeavesTheProgram) {
  engine::World offline(engine::WorldServices{&log, nullptr, &clock, 1});
  HttpTransfer t = Http::of(offline).get({server.url("/a")});
  offline.runFrame(kFrame);
  ASSERT_TRUE(t.done());
  EXPECT_EQ(t.response().error, "no network service");
  EXPECT_EQ(server.hits("/a"), 0);
}

TEST(HttpAddresses, SchemesAndEncoding) {
  struct Row {
    const char* url;
    bool http;
  };
  for (const Row r :
       {Row{"http://a.example/x", true}, Row{"HTTPS://a.example", true}, Row{"https://", false},
        Row{"http:///path", false}, Row{"ftp://a.example/x", false},
        Row{"file:///etc/passwd", false}, Row{"javascript:alert(1)", false}, Row{"", false}})
    EXPECT_EQ(engine::isHttpUrl(r.url), r.http) << r.url;
  EXPECT_EQ(engine::urlEncode("com.morvane.game"), "com.morvane.game");
  EXPECT_EQ(engine::urlEncode("a b&c=d/e?f#g\"'`$(x);\n"),
            "a%20b%26c%3Dd%2Fe%3Ff%23g%22%27%60%24%28x%29%3B%0A");
  EXPECT_EQ(engine::urlEncode("\xc3\xa9"), "%C3%A9");
}

}  // namespace
