// Each real-server fixture checked with libcurl, a client known to be good:
// when a network test of our own client fails against one of these servers,
// this test says whether the server or the client is to blame.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ApacheDigest.h"
#include "Nginx.h"
#include "Proxies.h"
#include "TestCa.h"

namespace vk::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Bytes of any value, NUL, CR and LF included, in 4 KiB blocks that repeat
// so that gzip finds something to compress.
std::string Document(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    if (i % 4096 == 0) x = 12345;
    x = x * 1664525u + 1013904223u;
    bytes[i] = char(x >> 24);
  }
  return bytes;
}

struct Response {
  CURLcode code = CURLE_OK;
  long status = 0;
  long connectStatus = 0;  // a proxy's answer to CONNECT
  long redirects = 0;
  std::string body;
  std::string error;
  // The header lines of every answer, interim and redirects included.
  std::vector<std::string> headerLines;

  // The values of a header in the last answer.
  std::vector<std::string> Headers(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& line : headerLines) {
      if (line.rfind("HTTP/", 0) == 0) values.clear();
      if (line.size() > name.size() && line[name.size()] == ':' &&
          curl_strnequal(line.c_str(), name.c_str(), name.size())) {
        size_t start = name.size() + 1;
        while (start < line.size() && line[start] == ' ') ++start;
        values.push_back(line.substr(start, line.find_last_not_of("\r\n") + 1 - start));
      }
    }
    return values;
  }
  std::string Header(const std::string& name) const {
    const auto values = Headers(name);
    return values.empty() ? std::string() : values.back();
  }
};

// One easy handle: requests made through it reuse its connections.
class Client {
 public:
  Client() : curl_(curl_easy_init()) {}
  ~Client() { curl_easy_cleanup(curl_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Response Get(const std::string& url, const std::function<void(CURL*)>& setUp = {}) {
    Response response;
    error_[0] = '\0';
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &AddHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &response.headerLines);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "");
    if (setUp) setUp(curl_);
    response.code = curl_easy_perform(curl_);
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &response.status);
    curl_easy_getinfo(curl_, CURLINFO_HTTP_CONNECTCODE, &response.connectStatus);
    curl_easy_getinfo(curl_, CURLINFO_REDIRECT_COUNT, &response.redirects);
    response.error = error_;
    return response;
  }

 private:
  static size_t Append(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
  }
  static size_t AddHeader(char* data, size_t size, size_t count, void* lines) {
    static_cast<std::vector<std::string>*>(lines)->emplace_back(data, size * count);
    return size * count;
  }

  CURL* curl_;
  char error_[CURL_ERROR_SIZE];  // curl keeps it as long as the handle
};

Response Fetch(const std::string& url, const std::function<void(CURL*)>& setUp = {}) {
  Client client;
  return client.Get(url, setUp);
}

std::function<void(CURL*)> WithHeader(const std::string& header) {
  std::shared_ptr<curl_slist> list(curl_slist_append(nullptr, header.c_str()), curl_slist_free_all);
  return [list](CURL* c) { curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get()); };
}

std::vector<int> Statuses(const std::vector<NginxRequest>& requests) {
  std::vector<int> statuses;
  for (const auto& request : requests) statuses.push_back(request.status);
  return statuses;
}

TEST(NginxTest, ServesOneDocumentWithLengthChunkedAndCompressed) {
  Nginx nginx;
  const std::string feed = Document(200'000);
  nginx.WriteDocument("feeds/feed.xml", feed);

  Response plain = Fetch(nginx.Url("/feeds/feed.xml"), [](CURL* c) {
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
  });
  ASSERT_EQ(plain.code, CURLE_OK) << plain.error;
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.body, feed);
  EXPECT_EQ(plain.Header("Content-Length"), "200000");
  EXPECT_EQ(plain.Header("Content-Type"), "text/xml");
  EXPECT_EQ(plain.Header("Content-Encoding"), "") << "gzip is off outside /gzip/";

  Response chunked = Fetch(nginx.Url("/chunked/feeds/feed.xml"));
  ASSERT_EQ(chunked.code, CURLE_OK) << chunked.error;
  EXPECT_EQ(chunked.body, feed);
  EXPECT_EQ(chunked.Header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(chunked.Header("Content-Length"), "");

  Response raw = Fetch(nginx.Url("/gzip/feeds/feed.xml"), [](CURL* c) {
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(c, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  });
  ASSERT_EQ(raw.code, CURLE_OK) << raw.error;
  EXPECT_EQ(raw.Header("Content-Encoding"), "gzip");
  EXPECT_THAT(raw.body, StartsWith("\x1f\x8b"));
  Response decoded = Fetch(nginx.Url("/gzip/feeds/feed.xml"), [](CURL* c) {
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  });
  ASSERT_EQ(decoded.code, CURLE_OK) << decoded.error;
  EXPECT_EQ(decoded.body, feed);

  const auto log = nginx.WaitForAccessLog(4);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].uri, "/feeds/feed.xml");
  EXPECT_EQ(log[0].acceptEncoding, "gzip");
  EXPECT_EQ(log[0].bodyBytes, 200000);
  EXPECT_EQ(log[3].protocol, "HTTP/1.0");
  EXPECT_LT(log[2].bodyBytes, 200000) << "compressed on the wire";
}

TEST(NginxTest, KeepAliveShowsInTheConnectionNumbersOfTheLog) {
  Nginx nginx;
  nginx.WriteDocument("a.txt", "a");
  Client client;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(client.Get(nginx.Url("/a.txt")).body, "a");
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Fetch(nginx.Url("/a.txt"), [](CURL* c) { curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L); }).body, "a");
  }

  const auto log = nginx.WaitForAccessLog(5);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(CountConnections(log), 3u);
  EXPECT_EQ(log[1].connection, log[0].connection);
  EXPECT_EQ(log[2].connection, log[0].connection);
  EXPECT_EQ(log[2].requestOnConnection, 3);
  EXPECT_NE(log[3].connection, log[4].connection);
  EXPECT_EQ(log[4].requestOnConnection, 1);
}

TEST(NginxTest, RedirectChainsEndAtTheDocumentAndLoopsNever) {
  Nginx nginx;
  nginx.WriteDocument("feed.xml", "<rss/>");

  Response first = Fetch(nginx.Url("/301/302/307/308/feed.xml"));
  EXPECT_EQ(first.status, 301);
  EXPECT_EQ(first.Header("Location"), nginx.Url("/302/307/308/feed.xml"));

  Response followed = Fetch(nginx.Url("/301/302/307/308/feed.xml"), [](CURL* c) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  });
  ASSERT_EQ(followed.code, CURLE_OK) << followed.error;
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.redirects, 4);
  EXPECT_EQ(followed.body, "<rss/>");
  EXPECT_THAT(Statuses(nginx.WaitForAccessLog(6)), ElementsAre(301, 301, 302, 307, 308, 200));

  Response loop = Fetch(nginx.Url("/loop/a"), [](CURL* c) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 7L);
  });
  EXPECT_EQ(loop.code, CURLE_TOO_MANY_REDIRECTS);
  const auto log = nginx.WaitForAccessLog(14);
  ASSERT_EQ(log.size(), 14u);
  EXPECT_EQ(log[6].uri, "/loop/a");
  EXPECT_EQ(log[7].uri, "/loop/b");
  EXPECT_EQ(log[13].uri, "/loop/b");
}

TEST(NginxTest, ConditionalRequestsGet304) {
  Nginx nginx;
  nginx.WriteDocument("feed.xml", "<rss/>");
  nginx.SetModified("feed.xml", 1'700'000'000);  // Tue, 14 Nov 2023 22:13:20 GMT

  Response full = Fetch(nginx.Url("/feed.xml"));
  EXPECT_EQ(full.Header("Last-Modified"), "Tue, 14 Nov 2023 22:13:20 GMT");
  const std::string etag = full.Header("ETag");
  ASSERT_FALSE(etag.empty());

  Response same = Fetch(nginx.Url("/feed.xml"), WithHeader("If-Modified-Since: Tue, 14 Nov 2023 22:13:20 GMT"));
  EXPECT_EQ(same.status, 304);
  EXPECT_EQ(same.body, "");
  Response later = Fetch(nginx.Url("/feed.xml"), WithHeader("If-Modified-Since: Wed, 15 Nov 2023 00:00:00 GMT"));
  EXPECT_EQ(later.status, 304);
  Response earlier = Fetch(nginx.Url("/feed.xml"), WithHeader("If-Modified-Since: Tue, 14 Nov 2023 22:13:19 GMT"));
  EXPECT_EQ(earlier.status, 200);
  EXPECT_EQ(earlier.body, "<rss/>");
  Response tagged = Fetch(nginx.Url("/feed.xml"), WithHeader("If-None-Match: " + etag));
  EXPECT_EQ(tagged.status, 304);

  const auto log = nginx.WaitForAccessLog(5);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1].ifModifiedSince, "Tue, 14 Nov 2023 22:13:20 GMT");
  EXPECT_EQ(log[4].ifNoneMatch, etag);
}

TEST(NginxTest, BasicAuthenticationWithTheOptionsAccounts) {
  Nginx nginx({.basicAccounts = {{"alice", "wonderland"}, {"bob", "p@ss:word"}}});
  nginx.WriteDocument("private.xml", "secret");

  Response anonymous = Fetch(nginx.Url("/basic/private.xml"));
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(anonymous.Header("WWW-Authenticate"), "Basic realm=\"vk-test\"");
  EXPECT_NE(anonymous.body, "secret");
  for (const char* account : {"alice:wonderland", "bob:p@ss:word"}) {
    Response allowed = Fetch(nginx.Url("/basic/private.xml"), [account](CURL* c) {
      curl_easy_setopt(c, CURLOPT_USERPWD, account);
    });
    EXPECT_EQ(allowed.status, 200) << account;
    EXPECT_EQ(allowed.body, "secret");
  }
  Response wrong = Fetch(nginx.Url("/basic/private.xml"), [](CURL* c) {
    curl_easy_setopt(c, CURLOPT_USERPWD, "alice:Wonderland");
  });
  EXPECT_EQ(wrong.status, 401);

  const auto log = nginx.WaitForAccessLog(4);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].authorization, "Basic YWxpY2U6d29uZGVybGFuZA==");
}

TEST(NginxTest, CookiesComeBackAndTestsAddTheirOwnLocations) {
  Nginx nginx({.serverConfig = "location = /teapot { return 418 \"short and stout\"; }"});
  nginx.WriteDocument("feed.xml", "<rss/>");

  Client client;
  auto cookieEngine = [](CURL* c) { curl_easy_setopt(c, CURLOPT_COOKIEFILE, ""); };
  Response first = client.Get(nginx.Url("/cookies/feed.xml"), cookieEngine);
  EXPECT_THAT(first.Headers("Set-Cookie"),
              ElementsAre("session=abc123; Path=/", "theme=dark; Path=/cookies/; HttpOnly"));
  client.Get(nginx.Url("/cookies/feed.xml"), cookieEngine);
  client.Get(nginx.Url("/feed.xml"), cookieEngine);

  Response teapot = Fetch(nginx.Url("/teapot"));
  EXPECT_EQ(teapot.status, 418);
  EXPECT_EQ(teapot.body, "short and stout");

  const auto log = nginx.WaitForAccessLog(4);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].cookie, "");
  EXPECT_THAT(log[1].cookie, HasSubstr("session=abc123"));
  EXPECT_THAT(log[1].cookie, HasSubstr("theme=dark"));
  EXPECT_EQ(log[2].cookie, "session=abc123") << "theme is only for /cookies/";
}

TEST(NginxTest, PutStoresDocumentsMakingTheirFolders) {
  Nginx nginx;
  const std::string feed = Document(70'000);
  auto put = [&](const std::string& content) {
    return Fetch(nginx.Url("/dav/new/feeds/out.xml"), [&content](CURL* c) {
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, content.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(content.size()));
    });
  };
  Response created = put(feed);
  ASSERT_EQ(created.code, CURLE_OK) << created.error;
  EXPECT_EQ(created.status, 201);
  EXPECT_EQ(nginx.ReadDocument("dav/new/feeds/out.xml"), feed);
  EXPECT_EQ(put("<rss/>").status, 204);
  EXPECT_EQ(Fetch(nginx.Url("/dav/new/feeds/out.xml")).body, "<rss/>");
}

TEST(NginxTest, TlsWithTheTestCaAndEachBadCertificateRefused) {
  TestCa ca;
  auto trusting = [&ca](CURL* c) { curl_easy_setopt(c, CURLOPT_CAINFO, ca.CaCertificate().c_str()); };

  Nginx good({.tlsCertificate = ca.Localhost().certificate, .tlsKey = ca.Localhost().key});
  good.WriteDocument("feed.xml", "<rss/>");
  for (const char* host : {"localhost", "127.0.0.1"}) {
    Response secure = Fetch(good.TlsUrl("/feed.xml", host), trusting);
    ASSERT_EQ(secure.code, CURLE_OK) << host << ": " << secure.error;
    EXPECT_EQ(secure.body, "<rss/>");
  }
  Tinyproxy proxy;
  Response tunnelled = Fetch(good.TlsUrl("/feed.xml"), [&](CURL* c) {
    trusting(c);
    curl_easy_setopt(c, CURLOPT_PROXY, ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str());
  });
  ASSERT_EQ(tunnelled.code, CURLE_OK) << tunnelled.error;
  EXPECT_EQ(tunnelled.connectStatus, 200);
  EXPECT_EQ(tunnelled.body, "<rss/>");
  EXPECT_EQ(Fetch(good.Url("/feed.xml")).body, "<rss/>") << "the plain port stays plain";
  const auto log = good.WaitForAccessLog(4);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].scheme, "https");
  EXPECT_EQ(log[2].scheme, "https");
  EXPECT_EQ(log[3].scheme, "http");

  const struct {
    const CertificateFiles& files;
    const char* reason;
  } bad[] = {
      {ca.WrongHost(), "no alternative certificate subject name matches target host name 'localhost'"},
      {ca.Expired(), "certificate has expired"},
      {ca.UnknownIssuer(), "unable to get local issuer certificate"},
  };
  for (const auto& [files, reason] : bad) {
    Nginx server({.tlsCertificate = files.certificate, .tlsKey = files.key});
    server.WriteDocument("feed.xml", "<rss/>");
    Response refused = Fetch(server.TlsUrl("/feed.xml"), trusting);
    EXPECT_EQ(refused.code, CURLE_PEER_FAILED_VERIFICATION) << reason;
    EXPECT_THAT(refused.error, HasSubstr(reason));
    EXPECT_EQ(refused.body, "");
  }
}

TEST(ApacheDigestTest, CurlAuthenticatesWithDigest) {
  ApacheDigest apache;
  apache.WriteDocument("feed.xml", "<rss/>");

  Response open = Fetch(apache.Url("/feed.xml"));
  EXPECT_EQ(open.status, 200);
  EXPECT_EQ(open.body, "<rss/>");
  Response challenge = Fetch(apache.Url("/digest/feed.xml"));
  EXPECT_EQ(challenge.status, 401);
  EXPECT_THAT(challenge.Header("WWW-Authenticate"), StartsWith("Digest realm=\"vk-test\", nonce=\""));
  EXPECT_THAT(challenge.Header("WWW-Authenticate"), HasSubstr("algorithm=MD5, qop=\"auth\""));

  auto digest = [](const char* account) {
    return [account](CURL* c) {
      curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_DIGEST));
      curl_easy_setopt(c, CURLOPT_USERPWD, account);
    };
  };
  Response allowed = Fetch(apache.Url("/digest/feed.xml"), digest("alice:wonderland"));
  ASSERT_EQ(allowed.code, CURLE_OK) << allowed.error;
  EXPECT_EQ(allowed.status, 200);
  EXPECT_EQ(allowed.body, "<rss/>");
  Response wrong = Fetch(apache.Url("/digest/feed.xml"), digest("alice:Wonderland"));
  EXPECT_EQ(wrong.status, 401);

  // Apache's children log in the order they finish, so look entries up.
  const auto log = apache.WaitForAccessLog(6);
  ASSERT_EQ(log.size(), 6u);
  auto withStatus = [&log](int status) {
    return std::count_if(log.begin(), log.end(), [status](const ApacheRequest& r) { return r.status == status; });
  };
  EXPECT_EQ(withStatus(200), 2);
  EXPECT_EQ(withStatus(401), 4);
  auto authenticated = std::find_if(log.begin(), log.end(), [](const ApacheRequest& r) {
    return r.status == 200 && r.uri == "/digest/feed.xml";
  });
  ASSERT_NE(authenticated, log.end());
  EXPECT_EQ(authenticated->user, "alice");
  EXPECT_THAT(authenticated->authorization, StartsWith("Digest username=\"alice\", realm=\"vk-test\""));
  EXPECT_THAT(authenticated->authorization, HasSubstr("qop=auth, "));
}

TEST(ApacheDigestTest, AnOldNonceIsStaleAndANewOneWorks) {
  ApacheDigest apache({.nonceLifetimeSeconds = 1});
  apache.WriteDocument("feed.xml", "<rss/>");
  Client client;
  auto digest = [](CURL* c) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_DIGEST));
    curl_easy_setopt(c, CURLOPT_USERPWD, "alice:wonderland");
  };
  ASSERT_EQ(client.Get(apache.Url("/digest/feed.xml"), digest).status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  // curl answers the old challenge again at once; Apache calls it stale and
  // curl retries with the new nonce.
  Response again = client.Get(apache.Url("/digest/feed.xml"), digest);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, "<rss/>");
  bool stale = false;
  for (const auto& line : again.headerLines) stale = stale || line.find("stale=true") != std::string::npos;
  EXPECT_TRUE(stale);
  EXPECT_THAT(apache.ErrorLog(), HasSubstr("nonce expired"));
}

TEST(TinyproxyTest, ProxiesPlainRequestsAndConnect) {
  Nginx origin;
  origin.WriteDocument("feed.xml", "<rss/>");
  Tinyproxy proxy;
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());

  Response plain = Fetch(origin.Url("/feed.xml"), [&](CURL* c) {
    curl_easy_setopt(c, CURLOPT_PROXY, proxyUrl.c_str());
  });
  ASSERT_EQ(plain.code, CURLE_OK) << plain.error;
  EXPECT_EQ(plain.body, "<rss/>");
  Response tunnelled = Fetch(origin.Url("/feed.xml"), [&](CURL* c) {
    curl_easy_setopt(c, CURLOPT_PROXY, proxyUrl.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L);
  });
  ASSERT_EQ(tunnelled.code, CURLE_OK) << tunnelled.error;
  EXPECT_EQ(tunnelled.connectStatus, 200);
  EXPECT_EQ(tunnelled.body, "<rss/>");

  const std::string target = "127.0.0.1:" + std::to_string(origin.Port());
  EXPECT_THAT(proxy.Requests(),
              ElementsAre("GET http://" + target + "/feed.xml HTTP/1.1", "CONNECT " + target + " HTTP/1.1"));
  const auto log = origin.WaitForAccessLog(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_THAT(log[0].via, HasSubstr("tinyproxy"));
  EXPECT_EQ(log[1].via, "") << "a tunnel carries the bytes untouched";
}

TEST(TinyproxyTest, BasicProxyAuthentication) {
  Nginx origin;
  origin.WriteDocument("feed.xml", "<rss/>");
  Tinyproxy proxy({.basicAuth = Account{"carol", "tunnel"}});
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
  auto through = [&](const char* account, bool tunnel) {
    return Fetch(origin.Url("/feed.xml"), [&](CURL* c) {
      curl_easy_setopt(c, CURLOPT_PROXY, proxyUrl.c_str());
      curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, long(tunnel));
      if (account) curl_easy_setopt(c, CURLOPT_PROXYUSERPWD, account);
    });
  };

  EXPECT_EQ(through(nullptr, false).status, 407);
  EXPECT_EQ(through(nullptr, true).connectStatus, 407);
  EXPECT_EQ(through("carol:wrong", true).connectStatus, 401);
  for (bool tunnel : {false, true}) {
    Response allowed = through("carol:tunnel", tunnel);
    ASSERT_EQ(allowed.code, CURLE_OK) << allowed.error;
    EXPECT_EQ(allowed.body, "<rss/>");
  }
  const auto log = origin.WaitForAccessLog(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].proxyAuthorization, "") << "the proxy keeps its credentials to itself";
}

TEST(DanteTest, Socks4And5WithoutAuthentication) {
  Nginx origin;
  origin.WriteDocument("feed.xml", "<rss/>");
  Dante dante;
  const std::string address = "127.0.0.1:" + std::to_string(dante.Port());
  // socks5h hands the name "localhost" to the proxy to resolve.
  for (const char* scheme : {"socks4", "socks5", "socks5h"}) {
    const std::string proxy = std::string(scheme) + "://" + address;
    const std::string url = "http://localhost:" + std::to_string(origin.Port()) + "/feed.xml";
    Response response = Fetch(url, [&](CURL* c) { curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str()); });
    ASSERT_EQ(response.code, CURLE_OK) << scheme << ": " << response.error;
    EXPECT_EQ(response.body, "<rss/>") << scheme;
  }
  EXPECT_EQ(origin.WaitForAccessLog(3).size(), 3u);
  EXPECT_THAT(dante.Log(), HasSubstr("127.0.0.1." + std::to_string(origin.Port())));
}

TEST(MicrosocksTest, Socks5WithUserAndPassword) {
  Nginx origin;
  origin.WriteDocument("feed.xml", "<rss/>");
  Microsocks socks({"dave", "s0cks"});
  auto through = [&](const std::string& credentials) {
    const std::string proxy = "socks5://" + credentials + "127.0.0.1:" + std::to_string(socks.Port());
    return Fetch(origin.Url("/feed.xml"), [&](CURL* c) { curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str()); });
  };
  Response allowed = through("dave:s0cks@");
  ASSERT_EQ(allowed.code, CURLE_OK) << allowed.error;
  EXPECT_EQ(allowed.body, "<rss/>");
  EXPECT_EQ(through("dave:wrong@").code, CURLE_PROXY);
  EXPECT_EQ(through("").code, CURLE_PROXY);
  EXPECT_EQ(origin.WaitForAccessLog(1).size(), 1u);
  EXPECT_THAT(socks.Log(), HasSubstr("connected to 127.0.0.1:" + std::to_string(origin.Port())));
}

TEST(ServerProcessTest, AServerThatCannotStartFailsWithItsOwnLog) {
  try {
    Nginx broken({.serverConfig = "no_such_directive on;"});
    FAIL() << "nginx started with a broken configuration";
  } catch (const ServerStartError& error) {
    EXPECT_THAT(error.what(), HasSubstr("nginx did not start: it exited with status 1"));
    EXPECT_THAT(error.what(), HasSubstr("unknown directive \"no_such_directive\""));
  }
}

// Listens on a free 127.0.0.1 port as someone else would, and gives the
// port; the caller closes sock.
int ListenOnFreePort(int& sock) {
  sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (sock < 0 || ::bind(sock, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(sock, 4) != 0 ||
      ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw ServerStartError("cannot listen on a free port");
  }
  return ntohs(address.sin_port);
}

TEST(ServerProcessTest, APortTakenByAnotherListenerCostsANewAttempt) {
  ServerFolder folder("taken");
  // A listener of someone else's on the port of the first attempt: it
  // accepts connections too, but it is not the server.
  int sock = -1;
  const int taken = ListenOnFreePort(sock);

  std::vector<int> ports;
  ServerProcess server("microsocks", [&] {
    ports.push_back(ports.empty() ? taken : FreePort());
    return ServerProcess::Launch{{"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(ports.back())},
                                 {ports.back()},
                                 folder.File("output.log"),
                                 {}};
  });
  ::close(sock);
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(server.Launched().ports, std::vector<int>{ports[1]});
  EXPECT_TRUE(server.Running());
}

TEST(ServerProcessTest, APortTakenFromTinyproxyCostsANewAttemptThoughItNamesNoCause) {
  // tinyproxy says only "Could not create listening sockets".
  int sock = -1;
  const int taken = ListenOnFreePort(sock);
  Tinyproxy proxy({.firstPort = taken});
  ::close(sock);
  EXPECT_NE(proxy.Port(), taken);
  EXPECT_TRUE(Accepts(proxy.Port()));
}

TEST(ServerProcessTest, StoppingEndsTheWholeProcessGroup) {
  ServerFolder folder("group");
  int port = 0;
  pid_t group = 0;
  {
    // A leader that leaves a child behind, as forking servers do.
    ServerProcess server("microsocks", [&] {
      port = FreePort();
      return ServerProcess::Launch{
          {"/bin/sh", "-c", "/bin/sleep 60 & exec /usr/bin/microsocks -i 127.0.0.1 -p " + std::to_string(port)},
          {port},
          folder.File("output.log"),
          {}};
    });
    group = server.Pid();
    ASSERT_EQ(::getpgid(group), group);
    ASSERT_TRUE(server.Running());
  }
  EXPECT_FALSE(Accepts(port));
  EXPECT_THAT(RunningGroupMembers(group), ::testing::IsEmpty());
}

}  // namespace
}  // namespace vk::test
