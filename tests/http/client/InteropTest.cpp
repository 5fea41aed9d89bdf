// The HTTP client against the real servers of the system's packages: nginx,
// tinyproxy and Apache with Digest authentication, each started on
// 127.0.0.1 by its fixture.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "ApacheDigest.h"
#include "HttpTestSupport.h"
#include "Nginx.h"
#include "Proxies.h"
#include "base/Codes.h"

namespace rssvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vk::test::ApacheDigest;
using vk::test::CountConnections;
using vk::test::Nginx;
using vk::test::Tinyproxy;
using Lines = std::vector<std::string>;

// A document with line ends of every kind, longer than any buffer on the way.
std::string Feed(size_t items) {
  std::string text = "<?xml version=\"1.0\"?>\r\n<rss version=\"2.0\"><channel><title>t</title>\n";
  for (size_t i = 0; i < items; ++i) {
    text += "<item><title>Item " + std::to_string(i) + "</title>\r\n<description>caf\xc3\xa9\r</description></item>\n";
  }
  return text + "</channel></rss>\r\n";
}

std::vector<std::string> Uris(const std::vector<vk::test::NginxRequest>& log) {
  std::vector<std::string> uris;
  for (const auto& request : log) uris.push_back(std::to_string(request.status) + " " + request.uri);
  return uris;
}

TEST(HttpInterop, NginxDocumentsRedirectsAndConditionalRequests) {
  Nginx nginx;
  const std::string feed = Feed(3000);
  nginx.WriteDocument("feed.xml", feed);
  nginx.SetModified("feed.xml", 1700000000);  // Tue, 14 Nov 2023 22:13:20 GMT
  TestClient client;
  client.SetMaxTransferredData(0);

  ASSERT_EQ(client.Get(nginx.Url("/feed.xml")), 0) << client.LastErrorText();
  EXPECT_EQ(client.TransferredData(), feed);
  EXPECT_EQ(client.events.body, feed);
  EXPECT_EQ(client.events.Starting("Header Content-Length"), Lines{"Header Content-Length: " + std::to_string(feed.size())});

  client.events = {};
  ASSERT_EQ(client.Get(nginx.Url("/chunked/feed.xml")), 0) << client.LastErrorText();
  EXPECT_EQ(client.TransferredData(), feed);
  EXPECT_EQ(client.events.Starting("Header Transfer-Encoding"), Lines{"Header Transfer-Encoding: chunked"});

  // Four redirects of each kind lead to the document.
  client.SetFollowRedirects(frAlways);
  client.events = {};
  ASSERT_EQ(client.Get(nginx.Url("/301/302/307/308/feed.xml")), 0) << client.LastErrorText();
  EXPECT_EQ(client.TransferredData(), feed);
  EXPECT_THAT(client.events.Starting("Redirect"),
              ElementsAre("Redirect " + nginx.Url("/302/307/308/feed.xml") + " 1",
                          "Redirect " + nginx.Url("/307/308/feed.xml") + " 1",
                          "Redirect " + nginx.Url("/308/feed.xml") + " 1", "Redirect " + nginx.Url("/feed.xml") + " 1"));

  // A loop ends after the bound, with the reason.
  EXPECT_EQ(client.Get(nginx.Url("/loop/a")), kErrHttp);
  EXPECT_EQ(client.LastErrorText(), "Too many redirects: more than 20 within one action.  Aborting connection.");

  // Not modified since: 151 with nginx's text, and no document.
  ASSERT_EQ(client.Config("IfModifiedSince=Tue, 14 Nov 2023 22:13:20 GMT"), 0);
  EXPECT_EQ(client.Get(nginx.Url("/feed.xml")), kErrHttp);
  EXPECT_EQ(client.LastErrorText(), "Not Modified");
  EXPECT_EQ(client.TransferredData(), "");

  const auto log = nginx.WaitForAccessLog(2 + 5 + 21 + 1);
  ASSERT_EQ(log.size(), 29u);
  EXPECT_EQ(log[28].status, 304);
  EXPECT_EQ(log[28].ifModifiedSince, "Tue, 14 Nov 2023 22:13:20 GMT");
  EXPECT_EQ(Uris(log)[27], "302 /loop/a") << "20 followed, the 21st refused";
  EXPECT_EQ(log[0].userAgent, "Kestrix HTTP/S Control");
  EXPECT_EQ(log[0].protocol, "HTTP/1.1");
}

TEST(HttpInterop, NginxKeepAliveBasicCookiesAndPut) {
  Nginx nginx;
  nginx.WriteDocument("feed.xml", "<rss/>");
  TestClient client;
  ASSERT_EQ(client.Config("KeepAlive=true"), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(client.Get(nginx.Url("/feed.xml")), 0) << client.LastErrorText();
  EXPECT_EQ(client.events.Starting("Connected").size(), 1u);
  ASSERT_EQ(client.Config("KeepAlive=false"), 0);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(client.Get(nginx.Url("/feed.xml")), 0) << client.LastErrorText();
  auto log = nginx.WaitForAccessLog(5);
  ASSERT_EQ(log.size(), 5u);
  // The connection left open goes on to carry the first request that asks
  // for its close; after that every request has its own.
  EXPECT_EQ(CountConnections({log.begin(), log.begin() + 4}), 1u);
  EXPECT_EQ(log[3].requestOnConnection, 4);
  EXPECT_EQ(log[4].requestOnConnection, 1);
  EXPECT_EQ(CountConnections(log), 2u);

  EXPECT_EQ(client.Get(nginx.Url("/basic/feed.xml")), kErrHttp);
  EXPECT_EQ(client.LastErrorText(), "Unauthorized");
  ASSERT_EQ(client.Get("http://alice:wonderland@127.0.0.1:" + Port(nginx.Port()) + "/basic/feed.xml"), 0)
      << client.LastErrorText();
  EXPECT_EQ(client.TransferredData(), "<rss/>");

  client.events = {};
  ASSERT_EQ(client.Get(nginx.Url("/cookies/feed.xml")), 0) << client.LastErrorText();
  EXPECT_THAT(client.events.Starting("SetCookie"),
              ElementsAre("SetCookie session=abc123 expires= domain= path=/",
                          "SetCookie theme=dark expires= domain= path=/cookies/"));

  const std::string doc = Feed(200);
  ASSERT_EQ(client.Put(nginx.Url("/dav/new/doc.xml"), doc), 0) << client.LastErrorText();
  EXPECT_EQ(client.events.Starting("Status").back(), "Status HTTP/1.1 201 Created");
  EXPECT_EQ(nginx.ReadDocument("dav/new/doc.xml"), doc);
  ASSERT_EQ(client.Put(nginx.Url("/dav/new/doc.xml"), ""), 0) << client.LastErrorText();
  EXPECT_EQ(client.events.Starting("Status").back(), "Status HTTP/1.1 204 No Content");
  EXPECT_EQ(nginx.ReadDocument("dav/new/doc.xml"), "");
}

TEST(HttpInterop, TinyproxyCarriesRequestsWithTheProxysCredentials) {
  Nginx origin;
  origin.WriteDocument("feed.xml", "<rss/>");
  Tinyproxy proxy({.basicAuth = vk::test::Account{"proxy", "secret"}});
  TestClient client;
  ASSERT_EQ(client.Config("ProxyServer=127.0.0.1"), 0);
  ASSERT_EQ(client.Config("ProxyPort=" + Port(proxy.Port())), 0);
  ASSERT_EQ(client.Config("KeepAlive=true"), 0);
  EXPECT_EQ(client.Get(origin.Url("/feed.xml")), kErrHttp);
  EXPECT_THAT(client.events.Starting("Status").back(), HasSubstr(" 407 "));

  ASSERT_EQ(client.Config("ProxyUser=proxy"), 0);
  ASSERT_EQ(client.Config("ProxyPassword=secret"), 0);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(client.Get(origin.Url("/feed.xml")), 0) << client.LastErrorText();
    EXPECT_EQ(client.TransferredData(), "<rss/>");
  }
  // A proxy's connection is never reused, KeepAlive or not.
  EXPECT_EQ(client.events.Starting("Connected").size(), 3u);
  const auto log = origin.WaitForAccessLog(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_THAT(log[0].via, HasSubstr("tinyproxy"));
  EXPECT_EQ(log[0].proxyAuthorization, "") << "the proxy's credentials end at the proxy";
  EXPECT_EQ(proxy.Requests().back(), "GET http://127.0.0.1:" + Port(origin.Port()) + "/feed.xml HTTP/1.1");
}

TEST(HttpInterop, ApacheDigestRetriesOnceAndOnceMoreForAStaleNonce) {
  ApacheDigest apache({.nonceLifetimeSeconds = 1});
  apache.WriteDocument("feed.xml", "<rss/>");
  TestClient client;
  client.SetAuthScheme(authDigest);
  ASSERT_EQ(client.Config("KeepAlive=true"), 0);
  ASSERT_EQ(client.SetUser("alice"), 0);
  ASSERT_EQ(client.SetPassword("wonderland"), 0);
  ASSERT_EQ(client.Get(apache.Url("/digest/feed.xml")), 0) << client.LastErrorText();
  EXPECT_EQ(client.TransferredData(), "<rss/>");

  // The answer to a challenge comes only after its nonce has expired:
  // Apache says stale, and the client answers the new nonce.
  bool slept = false;
  client.events.onEvent = [&](const std::string& line) {
    if (line.starts_with("Status HTTP/1.1 401") && !slept) {
      slept = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    }
  };
  ASSERT_EQ(client.Get(apache.Url("/digest/feed.xml")), 0) << client.LastErrorText();
  EXPECT_EQ(client.TransferredData(), "<rss/>");
  client.events.onEvent = nullptr;

  ASSERT_EQ(client.SetPassword("wrong"), 0);
  EXPECT_EQ(client.Get(apache.Url("/digest/feed.xml")), kErrHttp);
  EXPECT_EQ(client.LastErrorText(), "Unauthorized");

  const auto log = apache.WaitForAccessLog(2 + 3 + 2);
  ASSERT_EQ(log.size(), 7u);
  std::vector<int> statuses;
  for (const auto& request : log) statuses.push_back(request.status);
  EXPECT_THAT(statuses, ElementsAre(401, 200, 401, 401, 200, 401, 401));
  EXPECT_EQ(log[1].user, "alice");
  EXPECT_EQ(log[1].clientPort, log[0].clientPort) << "the retry goes on the kept-alive connection";
  EXPECT_THAT(log[1].authorization, HasSubstr("qop=\"auth\", nc=\"00000001\""));
  EXPECT_THAT(apache.ErrorLog(), HasSubstr("nonce expired"));
}

}  // namespace
}  // namespace rssvane
