// The HTTP client against scripted servers on 127.0.0.1: the exact request
// bytes, the events and their order, and servers that misbehave.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestSupport.h"
#include "ScriptedServer.h"
#include "base/Codes.h"

namespace rssvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using vk_test::ScriptedServer;
using Script = ScriptedServer::Script;
using Lines = std::vector<std::string>;

constexpr int kMs = 5000;  // what one scripted step may wait for the client

Script Answering(std::string response) {
  return Script().Answer([response](const std::string&) { return response; }, kMs);
}

std::string Url(const ScriptedServer& server, std::string_view path = "/") {
  return "http://127.0.0.1:" + Port(server.Port()) + std::string(path);
}

TEST(HttpClient, PlainGetSendsTheExactRequestTextAndFiresEveryEventInOrder) {
  ScriptedServer server({Answering("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nSet-Cookie: a=1; path=/; secure\r\n\r\nhello")});
  TestClient client;
  std::string pieceSeen;
  bool idleDuring = true;
  client.events.onEvent = [&](const std::string& line) {
    if (line.starts_with("Transfer")) pieceSeen = client.TransferPiece();
    if (line.starts_with("Status")) idleDuring = client.Idle();
  };
  ASSERT_EQ(client.Get(Url(server, "/feed.xml?x=1")), 0) << client.LastErrorText();
  EXPECT_EQ(client.TransferredData(), "hello");
  EXPECT_EQ(pieceSeen, "hello");
  EXPECT_TRUE(client.TransferPiece().empty());
  EXPECT_FALSE(idleDuring);
  EXPECT_TRUE(client.Idle());
  EXPECT_FALSE(client.Connected());
  ASSERT_TRUE(server.WaitFinished(1, kMs));
  EXPECT_EQ(server.Received(0), "GET /feed.xml?x=1 HTTP/1.1\r\nHost: 127.0.0.1:" + Port(server.Port()) +
                                    "\r\nUser-Agent: Kestrix HTTP/S Control\r\nConnection: close\r\n\r\n");
  EXPECT_THAT(client.events.lines,
              ElementsAre("ConnectionStatus Remote host connection complete. 0", "Connected 0 OK",
                          "Status HTTP/1.1 200 OK", "Header Content-Length: 5",
                          "Header Set-Cookie: a=1; path=/; secure",
                          "SetCookie a=1 expires= domain= path=/ secure", "StartTransfer", "Transfer 5",
                          "EndTransfer", "ConnectionStatus Remote host disconnected. 0", "Disconnected 0"));
}

TEST(HttpClient, ProxyFormPutAndWhatIsRefusedBeforeAnyByteIsSent) {
  ScriptedServer proxy({Answering("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n")});
  TestClient client;
  EXPECT_EQ(client.Get("ftp://127.0.0.1/x"), kErrUrlScheme);
  EXPECT_EQ(client.LastErrorText(), "Specified URLScheme is invalid.");
  // A URL without a host keeps the one set before: only a client that
  // never had one has no server.
  TestClient fresh;
  EXPECT_EQ(fresh.Get("/only/a/path"), kErrNoServer);
  EXPECT_EQ(fresh.LastErrorText(), "No server specified in URL");
  EXPECT_EQ(client.Get("http://127.0.0.1/a\r\nX: y"), kErrHttp);
  EXPECT_EQ(client.SetAccept("text/xml\r\nX-Injected: 1"), kErrHttp);
  EXPECT_EQ(client.LastErrorText(), "Invalid Accept: it holds a control character.");
  EXPECT_EQ(client.SetUser("u\n"), kErrHttp);
  EXPECT_EQ(client.Config("UserAgent=x\ny"), kErrHttp);
  EXPECT_EQ(client.Config("IfModifiedSince=\x7f"), kErrHttp);
  EXPECT_EQ(client.Config("ProxyPassword=\r"), kErrHttp);
  EXPECT_EQ(proxy.Connections(), 0);

  ASSERT_EQ(client.Config("ProxyServer=127.0.0.1"), 0);
  ASSERT_EQ(client.Config("ProxyPort=" + Port(proxy.Port())), 0);
  ASSERT_EQ(client.Config("ProxyUser=proxy"), 0);
  ASSERT_EQ(client.Config("ProxyPassword=pw"), 0);
  std::string value;
  ASSERT_EQ(client.Config("ProxyAuthorization", &value), 0);
  EXPECT_EQ(value, "Basic cHJveHk6cHc=");
  ASSERT_EQ(client.SetUser("u"), 0);
  // Through a proxy any scheme but https (which tunnels) goes, in the
  // absolute form.
  ASSERT_EQ(client.Put("ftp://origin.example:8443/dav/doc.xml", "<rss/>"), 0) << client.LastErrorText();
  ASSERT_TRUE(proxy.WaitFinished(1, kMs));
  EXPECT_EQ(proxy.Received(0),
            "PUT ftp://origin.example:8443/dav/doc.xml HTTP/1.1\r\nHost: origin.example:8443\r\n"
            "Authorization: Basic dTo=\r\nProxy-Authorization: Basic cHJveHk6cHc=\r\n"
            "User-Agent: Kestrix HTTP/S Control\r\nConnection: close\r\nContent-Length: 6\r\n\r\n<rss/>");
}

TEST(HttpClient, ResponsesThatEndWell) {
  const std::string chunkData = "0123456789\r\n0123456789\r\nab";  // 26 bytes, CR LF inside
  ScriptedServer server({
      Answering("HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
      Answering("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;name=value\r\na\r\nb\r\n1a\r\n" + chunkData +
                "\r\n0\r\nX-Trailer: t\r\n\r\n"),
      Answering("HTTP/1.0 200 OK\r\n\r\nuntil the close"),
      Answering("garbage\nmore garbage"),
  });
  TestClient client;
  ASSERT_EQ(client.Get(Url(server)), 0) << client.LastErrorText();
  EXPECT_EQ(client.TransferredData(), "ok");
  EXPECT_EQ(client.events.Starting("Status"), Lines{"Status HTTP/1.1 200 OK"});

  client.events.lines.clear();
  ASSERT_EQ(client.Get(Url(server)), 0) << client.LastErrorText();
  EXPECT_EQ(client.TransferredData(), "a\r\nb" + chunkData);
  EXPECT_EQ(client.events.Starting("EndTransfer").size(), 1u);

  client.events.lines.clear();
  ASSERT_EQ(client.Get(Url(server)), 0) << client.LastErrorText();
  EXPECT_EQ(client.TransferredData(), "until the close");
  Lines tail(client.events.lines.end() - 3, client.events.lines.end());
  EXPECT_THAT(tail, ElementsAre("ConnectionStatus Remote host disconnected. 0", "EndTransfer", "Disconnected 0"));

  // No status line: everything is body, as it always was.
  client.events.lines.clear();
  ASSERT_EQ(client.Get(Url(server)), 0) << client.LastErrorText();
  EXPECT_EQ(client.TransferredData(), "garbage\nmore garbage");
  EXPECT_TRUE(client.events.Starting("Status").empty());
}

TEST(HttpClient, ResponsesThatFailNeverPassForSuccess) {
  std::string endless = "HTTP/1.1 200 OK\r\n";
  while (endless.size() < 300 * 1024) endless += "X-Filler: 0123456789012345678901234567890123456789\r\n";
  ScriptedServer server({
      Answering(endless),
      Answering("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nfour"),
      Answering("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"),
      Answering("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n"),
      Script().Receive(1, kMs).Pause(3000),
  });
  TestClient client;
  EXPECT_EQ(client.Get(Url(server)), kErrHttp);
  EXPECT_EQ(client.LastErrorText(), "The response headers are longer than 262144 bytes.");
  EXPECT_FALSE(client.Connected());

  EXPECT_EQ(client.Get(Url(server)), kErrHttp);
  EXPECT_EQ(client.LastErrorText(), "The server closed the connection after 4 of 10 bytes of the body.");
  EXPECT_EQ(client.Get(Url(server)), kErrHttp);
  EXPECT_EQ(client.LastErrorText(), "The server closed the connection before the last chunk of the body.");
  EXPECT_EQ(client.Get(Url(server)), kErrHttp);
  EXPECT_THAT(std::string(client.LastErrorText()), HasSubstr("Invalid Content-Length"));

  // A server that stops answering: the action ends by its Timeout.
  client.SetTimeoutSeconds(1);
  int rc = 0;
  long long ms = MsTaken([&] { rc = client.Get(Url(server)); });
  EXPECT_EQ(rc, kErrInterrupted);
  EXPECT_EQ(client.LastErrorText(), "Timeout.");
  EXPECT_GE(ms, 900);
  EXPECT_LT(ms, 2500);
  EXPECT_FALSE(client.Connected());
}

TEST(HttpClient, KeepAliveReusesOneConnectionAndReplacesOneTheServerClosed) {
  ScriptedServer server({
      Answering("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\na1")
          .Answer([](const std::string&) { return "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\na2"; }, kMs)
          .Pause(100)
          .Close(),
      Answering("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nb1"),
      Answering("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nc1"),
  });
  TestClient client;
  ASSERT_EQ(client.Config("KeepAlive=yes"), 0);
  ASSERT_EQ(client.Get(Url(server, "/1")), 0) << client.LastErrorText();
  EXPECT_TRUE(client.Connected());
  ASSERT_EQ(client.Get(Url(server, "/2")), 0) << client.LastErrorText();
  EXPECT_EQ(client.TransferredData(), "a2");
  EXPECT_EQ(server.Connections(), 1);
  // The server closes while nothing serves the queue: the client learns of
  // it only when it asks again.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_EQ(client.Get(Url(server, "/3")), 0) << client.LastErrorText();
  EXPECT_EQ(client.TransferredData(), "b1");
  EXPECT_EQ(server.Connections(), 2);
  // That server said it closes, so the next request opens anew at once.
  EXPECT_FALSE(client.Connected());
  ASSERT_EQ(client.Get(Url(server, "/4")), 0) << client.LastErrorText();
  EXPECT_EQ(client.TransferredData(), "c1");
  ASSERT_TRUE(server.WaitFinished(2, kMs));
  EXPECT_THAT(server.Received(0), Not(HasSubstr("Connection")));
  EXPECT_THAT(server.Received(0), HasSubstr("GET /2 HTTP/1.1\r\n"));
}

TEST(HttpClient, RedirectsAskTheHostAndCredentialsStayWithTheirServer) {
  ScriptedServer other({Answering("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nmoved here")});
  const std::string there = "http://localhost:" + Port(other.Port()) + "/b";
  ScriptedServer server({
      Answering("HTTP/1.1 301 Moved Permanently\r\nLocation: " + there + "\r\nContent-Length: 3\r\n\r\nold"),
      Answering("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n"),
      Answering("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"),
  });
  TestClient client;
  client.SetFollowRedirects(frAlways);
  ASSERT_EQ(client.Get("http://alice:secret@127.0.0.1:" + Port(server.Port()) + "/a"), 0) << client.LastErrorText();
  EXPECT_EQ(client.TransferredData(), "moved here");
  EXPECT_EQ(client.events.Starting("Redirect"), Lines{"Redirect " + there + " 1"});
  EXPECT_EQ(client.events.body, "moved here") << "the redirect's own body is not reported";
  ASSERT_TRUE(other.WaitFinished(1, kMs));
  EXPECT_THAT(server.Received(0), HasSubstr("Authorization: Basic"));
  EXPECT_THAT(other.Received(0), Not(HasSubstr("Authorization")));

  // Another scheme under frSameScheme is proposed as refused; the URL has
  // already moved on.
  client.SetFollowRedirects(frSameScheme);
  client.events.lines.clear();
  EXPECT_EQ(client.Get(Url(server)), kErrHttp);
  EXPECT_EQ(client.LastErrorText(), "Found");
  EXPECT_EQ(client.events.Starting("Redirect"), Lines{"Redirect ftp://127.0.0.1/x 0"});
  EXPECT_EQ(client.Target().Url(), "ftp://127.0.0.1/x");

  // A handler that refuses decides; a PUT under frSameScheme never asks.
  client.events.redirectAnswer = [](bool) { return false; };
  EXPECT_EQ(client.Get(Url(server)), kErrHttp);
  EXPECT_EQ(client.Target().Path(), "/elsewhere");
  client.events.lines.clear();
  EXPECT_EQ(client.Put(Url(server), "x"), kErrHttp);
  EXPECT_TRUE(client.events.Starting("Redirect").empty());
}

TEST(HttpClient, ActionsAreExclusiveAndAsynchronousOnesRunInsideTheConnection) {
  ScriptedServer server({Answering("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody")});
  TestClient client;
  int nested = -1;
  std::string nestedText;
  client.events.onEvent = [&](const std::string& line) {
    if (!line.starts_with("Transfer")) return;
    nested = client.Get(Url(server, "/other"));
    nestedText = client.LastErrorText();
  };
  ASSERT_EQ(client.Get(Url(server)), 0) << client.LastErrorText();
  EXPECT_EQ(nested, kErrBusy);
  EXPECT_EQ(nestedText, "Busy performing current action.");
  EXPECT_EQ(client.Target().Path(), "/") << "a refused action leaves the URL alone";

  client.events = {};
  client.SetTimeoutSeconds(-1);
  ASSERT_EQ(client.Get(Url(server)), 0) << client.LastErrorText();
  EXPECT_TRUE(client.events.lines.empty()) << "the call only starts the connection";
  EXPECT_TRUE(client.Idle());
  ASSERT_TRUE(PumpUntil([&] { return !client.events.Starting("Disconnected").empty(); }));
  EXPECT_EQ(client.events.lines.at(1), "Connected 0 OK");
  EXPECT_EQ(client.events.body, "body");
  EXPECT_EQ(client.TransferredData(), "body");
  EXPECT_EQ(client.TimeoutSeconds(), -1);
  EXPECT_TRUE(client.events.Starting("Error").empty());
}

// The sizes of the body pieces the Transfer events carried.
std::vector<size_t> PieceSizes(const HttpEvents& events) {
  std::vector<size_t> sizes;
  size_t before = 0;
  for (const std::string& line : events.Starting("Transfer ")) {
    size_t count = std::stoul(line.substr(9));
    sizes.push_back(count - before);
    before = count;
  }
  return sizes;
}

// A body is read past the line buffer in pieces of up to InBufferSize (the
// client's 64000), across chunk boundaries too; with an InBufferSize no
// larger than the line buffer, pieces stay within MaxLineLength.
TEST(HttpClient, ABodyArrivesInPiecesOfUpToInBufferSize) {
  std::string body(300000, 'x');
  for (size_t i = 0; i < body.size(); i += 7) body[i] = static_cast<char>('a' + i % 26);
  const std::string plain = "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + body;
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1d4c0\r\n" + body.substr(0, 120000) +
                              "\r\n2bf20\r\n" + body.substr(120000) + "\r\n0\r\n\r\n";
  ScriptedServer server({Answering(plain), Answering(chunked), Answering(plain)});
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    TestClient client;
    ASSERT_EQ(client.Config("MaxTransferredData=0"), 0);
    if (round == 2) {
      ASSERT_EQ(client.Config("InBufferSize=1024"), 0);
    }
    ASSERT_EQ(client.Get(Url(server)), 0) << client.LastErrorText();
    EXPECT_TRUE(client.TransferredData() == body) << client.TransferredData().size();
    EXPECT_TRUE(client.events.body == body) << client.events.body.size();
    const std::vector<size_t> sizes = PieceSizes(client.events);
    const size_t largest = *std::max_element(sizes.begin(), sizes.end());
    if (round < 2) {
      EXPECT_GT(largest, 2048u);
      EXPECT_LE(largest, 64000u);
    } else {
      EXPECT_LE(largest, 2048u);
    }
  }
}

}  // namespace
}  // namespace rssvane
