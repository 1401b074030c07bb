// Whole download runs through the window and the libcurl client against the loopback
// server: what is stored, what fails, cookies across feeds and runs, the proxy, and the
// log that the window leaves behind.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <regex>

#include "download/DownloadTestSupport.h"
#include "download/QtRunSupport.h"
#include "download/fDownload.h"
#include "download/uCurlQtPump.h"
#include "tools/LoopbackHttpServer.h"
#include "tools/TestSupport.h"

namespace skimbrook {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::ReadFile;
using test::Rss;
using test::WriteFile;

constexpr auto kReadTimeout = 400ms;

class DownloadNetworkTest : public ::testing::Test {
 protected:
  DownloadNetworkTest() { SetDataFolder(dir.Path()); }

  std::unique_ptr<TfmDownload> NewWindow() {
    return std::make_unique<TfmDownload>(proxy, nullptr, NewQtHttpClient(limits));
  }
  std::shared_ptr<TFeed> AddFeed(const std::string& XmlUrl) {
    auto feed = std::make_shared<TFeed>("Feed", "", XmlUrl, "");
    list.Add(feed);
    return feed;
  }
  // Runs one window over Feeds and returns the row statuses; the window is gone after.
  std::vector<std::string> RunFeeds(const std::vector<std::shared_ptr<TFeed>>& Feeds) {
    auto window = NewWindow();
    for (const auto& feed : Feeds) window->QueueFeed(feed);
    test::RunUntilFinished(*window);
    std::vector<std::string> statuses;
    for (int row = 0; row < window->ListView->topLevelItemCount(); ++row)
      statuses.push_back(window->ListView->topLevelItem(row)->text(2).toStdString());
    return statuses;
  }

  test::TTempDir dir;
  test::TScopedCurrentDir cwd{dir.Path()};
  std::optional<THttpProxy> proxy;
  TCurlLimits limits = [] {
    TCurlLimits shortened;
    shortened.ReadTimeout = kReadTimeout;
    return shortened;
  }();
  TFeedList list;
  LoopbackHttpServer server;
};

TEST_F(DownloadNetworkTest, StoresGoodFeedsAndMarksEveryKindOfFailureAsAnErrorLeavingTheCacheAlone) {
  server.Serve("/good.xml", Rss({"One", "Two"}, "\n"));
  server.Serve("/empty.xml", "");
  server.Redirect("/moved.xml", server.Url("/good.xml"));
  server.Stall("/stalled.xml");
  server.StallAfter("/half.xml", Rss({"One"}), 20);
  server.CloseWithoutAnswer("/closed.xml");
  server.ServeHuge("/huge.xml", 64ull * 1024 * 1024 + 1, false);
  auto good = AddFeed(server.Url("/good.xml"));
  auto empty = AddFeed(server.Url("/empty.xml"));
  std::vector<std::shared_ptr<TFeed>> failing;
  for (const char* path :
       {"/moved.xml", "/missing.xml", "/stalled.xml", "/half.xml", "/closed.xml", "/huge.xml"})
    failing.push_back(AddFeed(server.Url(path)));
  failing.push_back(AddFeed("http://127.0.0.1:1/refused.xml"));
  for (const auto& feed : failing) WriteFile(feed->CacheFileName(), "cached");

  std::vector<std::shared_ptr<TFeed>> feeds = {good, empty};
  feeds.insert(feeds.end(), failing.begin(), failing.end());
  QElapsedTimer clock;
  clock.start();
  auto statuses = RunFeeds(feeds);

  // The empty body is no feed: nothing is stored for it.
  std::vector<std::string> expected = {"done"};
  expected.resize(feeds.size(), "error");
  EXPECT_EQ(statuses, expected);
  EXPECT_GE(clock.elapsed(), 2 * kReadTimeout.count());  // the two stalls waited for the time-out
  EXPECT_EQ(ReadFile(good->CacheFileName()), Rss({"One", "Two"}, "\r\n"));
  EXPECT_EQ(good->ItemCount(), 2);
  EXPECT_FALSE(test::Exists(empty->CacheFileName()));
  for (const auto& feed : failing) {
    EXPECT_EQ(ReadFile(feed->CacheFileName()), "cached") << feed->XmlUrl;
    EXPECT_FALSE(test::Exists(feed->CacheFileName() + ".bak")) << feed->XmlUrl;
  }
  // The redirect to /good.xml was not followed.
  auto requests = server.Requests();
  EXPECT_EQ(
      std::count_if(requests.begin(), requests.end(), [](const auto& R) { return R.Path == "/good.xml"; }),
      1);
  EXPECT_EQ(requests.at(0).HeaderValue("Accept"), "text/html, */*");
  EXPECT_EQ(requests.at(0).HeaderValue("User-Agent"), "Skimbrook/1.0");
  EXPECT_EQ(requests.at(0).HeaderValue("Content-Type"), "text/html");
}

TEST_F(DownloadNetworkTest, AServerDrippingBytesBelowTheFloorRateEndsItsRowAndTheNextRowRuns) {
  // The read time-out alone would wait for ever: every byte comes well within it.
  limits.ReadTimeout = 30s;
  limits.FloorTime = 1s;
  server.ServeSlowly("/drip.xml", Rss({"One"}), 8s);
  server.ServeSlowly("/trickle.xml", Rss({"One"}), 100ms);
  server.Serve("/good.xml", Rss({"One"}));
  auto drip = AddFeed(server.Url("/drip.xml"));
  auto trickle = AddFeed(server.Url("/trickle.xml"));
  auto good = AddFeed(server.Url("/good.xml"));

  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(RunFeeds({drip, trickle, good}), (std::vector<std::string>{"error", "error", "done"}));
  EXPECT_LT(clock.elapsed(), 7000);
  EXPECT_EQ(good->ItemCount(), 1);
}

// The peak resident memory of this process so far, in MiB.
long PeakMemoryMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10) / 1024;
  return -1;
}

TEST_F(DownloadNetworkTest, BodiesOfMillionsOfLinesOrItemsAreStoredAndReadInBoundedMemory) {
  constexpr std::uint64_t kLineFeeds = 60ull * 1024 * 1024;
  server.ServeRepeated("/lines.xml", "", "\n", kLineFeeds, "");
  server.ServeRepeated("/items.xml", "<rss version=\"2.0\"><channel><title>Big</title>", "<item/>", 6000000,
                       "</channel></rss>");
  server.Serve("/good.xml", Rss({"One"}));
  auto lines = AddFeed(server.Url("/lines.xml"));
  auto items = AddFeed(server.Url("/items.xml"));
  auto good = AddFeed(server.Url("/good.xml"));

  // Line feeds are no feed: the row fails and nothing is stored.
  EXPECT_EQ(RunFeeds({lines, items, good}), (std::vector<std::string>{"error", "done", "done"}));
  EXPECT_FALSE(test::Exists(lines->CacheFileName()));
  EXPECT_EQ(items->ItemCount(), kMaxFeedItems);
  EXPECT_EQ(good->ItemCount(), 1);
  EXPECT_LT(PeakMemoryMiB(), 1024);
}

TEST_F(DownloadNetworkTest, ABodyInOneByteChunksOrWithoutEndKeepsTheLogShort) {
  constexpr int kBody = 1000000;
  server.ServeChunked("/bytes.xml", std::string(kBody, 'x'), 1);
  server.ServeEndless("/endless.xml", 1);
  limits.TotalTimeout = 1500ms;
  auto bytes = AddFeed(server.Url("/bytes.xml"));
  auto endless = AddFeed(server.Url("/endless.xml"));

  auto window = NewWindow();
  window->QueueFeed(bytes);
  window->QueueFeed(endless);
  test::RunUntilFinished(*window);

  EXPECT_EQ(window->Run().RowStatus(0), "error") << "a megabyte of x is no feed";
  EXPECT_FALSE(test::Exists(bytes->CacheFileName()));
  EXPECT_EQ(window->Run().RowStatus(1), "error");
  // Per feed: the "Downloading" line, a few connection events, and progress no more often
  // than every 64 KiB (1 MB) or every tenth of a second (1.5 s).
  const size_t progressLines = kBody / kProgressLineBytes + 1500 / kProgressLineInterval.count() + 2;
  EXPECT_LE(window->Run().LogLines().size(), progressLines + 2 * 8);
  EXPECT_EQ(window->Memo->blockCount(), static_cast<int>(window->Run().LogLines().size()));
  EXPECT_NE(window->Memo->toPlainText().indexOf("Progress: " + QString::number(kBody)), -1);
  EXPECT_LT(PeakMemoryMiB(), 1024);
}

TEST_F(DownloadNetworkTest, APasswordInAFeedAddressIsSentButShownNowhere) {
  server.Serve("/feed.xml", Rss({"One"}));
  auto feed = AddFeed("http://reader:s3cret@" + server.Authority() + "/feed.xml");
  const std::string shown = "http://reader:***@" + server.Authority() + "/feed.xml";
  {
    auto window = NewWindow();
    window->QueueFeed(feed);
    test::RunUntilFinished(*window);
    EXPECT_EQ(window->ListView->topLevelItem(0)->text(2), "done");
    EXPECT_EQ(window->ListView->topLevelItem(0)->text(1).toStdString(), shown);
    EXPECT_EQ(window->Memo->toPlainText().indexOf("s3cret"), -1);
    EXPECT_NE(window->Memo->toPlainText().indexOf(QString::fromStdString("Downloading " + shown)), -1);
  }
  EXPECT_EQ(ReadFile(dir.File("download.log")).find("s3cret"), std::string::npos);
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Requests()[0].HeaderValue("Authorization"), "Basic cmVhZGVyOnMzY3JldA==");
}

TEST_F(DownloadNetworkTest, ACookieSetByOneFeedIsSentByTheNextFeedOfTheSameRunOnly) {
  server.Serve("/first.xml", Rss({"One"}), 200, {{"Set-Cookie", "visitor=42; Path=/"}});
  server.Serve("/second.xml", Rss({"Two"}));
  auto first = AddFeed(server.Url("/first.xml"));
  auto second = AddFeed(server.Url("/second.xml"));

  EXPECT_EQ(RunFeeds({first, second}), (std::vector<std::string>{"done", "done"}));
  EXPECT_EQ(RunFeeds({second}), std::vector<std::string>{"done"});

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].HeaderValue("Cookie"), std::nullopt);
  EXPECT_EQ(requests[1].HeaderValue("Cookie"), "visitor=42");
  EXPECT_EQ(requests[2].HeaderValue("Cookie"), std::nullopt);
}

TEST_F(DownloadNetworkTest, GoesThroughTheProxyWithCredentialsUpFrontExactlyWhenUseAuthentication) {
  server.Serve("/feed.xml", Rss({"One"}));
  server.RequireProxyAuthentication("reader", "pa:ss");
  auto feed = AddFeed("http://feeds.invalid/feed.xml");

  for (bool authentication : {true, false}) {
    SCOPED_TRACE(authentication);
    proxy = THttpProxy{"127.0.0.1", server.Port(), "reader", "pa:ss", authentication};
    server.ClearRequests();
    EXPECT_EQ(RunFeeds({feed}), std::vector<std::string>{"done"});
    auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].Target, feed->XmlUrl);
    EXPECT_EQ(requests[0].HeaderValue("Proxy-Authorization").has_value(), authentication);
  }

  proxy->Password = "wrong";
  proxy->BasicAuthentication = true;
  EXPECT_EQ(RunFeeds({feed}), std::vector<std::string>{"error"});
}

TEST_F(DownloadNetworkTest, FeedsSharingACacheFileEndWithTheLaterDocument) {
  server.Serve("/feed", Rss({"First"}));
  server.Serve("/feed/", Rss({"Second"}));
  auto first = AddFeed(server.Url("/feed"));
  auto second = AddFeed(server.Url("/feed/"));
  ASSERT_EQ(first->CacheFileName(), second->CacheFileName());

  EXPECT_EQ(RunFeeds({first, second}), (std::vector<std::string>{"done", "done"}));

  EXPECT_NE(ReadFile(second->CacheFileName()).find("Second"), std::string::npos);
  EXPECT_EQ(ReadFile(second->CacheFileName()).find("First"), std::string::npos);
  EXPECT_FALSE(test::Exists(second->CacheFileName() + ".bak"));
}

TEST_F(DownloadNetworkTest, ALeftoverBackupSuppliesTheReadFlags) {
  server.Serve("/feed.xml", Rss({"Read", "Unread"}));
  auto feed = AddFeed(server.Url("/feed.xml"));
  WriteFile(feed->CacheFileName() + ".bak",
            "<rss version=\"2.0\"><channel><item isRead=\"true\"><title>Read</title></item></channel></rss>");
  WriteFile(feed->CacheFileName(), "not a feed");

  EXPECT_EQ(RunFeeds({feed}), std::vector<std::string>{"done"});

  ASSERT_EQ(feed->ItemCount(), 2);
  EXPECT_TRUE(feed->Items(0).IsRead);
  EXPECT_FALSE(feed->Items(1).IsRead);
  EXPECT_FALSE(test::Exists(feed->CacheFileName() + ".bak"));
}

TEST_F(DownloadNetworkTest, LeavesALogOfTimeStampedLinesInTheCurrentDirectory) {
  server.Serve("/feed.xml", Rss({"One"}));
  auto feed = AddFeed(server.Url("/feed.xml"));
  RunFeeds({feed});

  std::string log = ReadFile(dir.File("download.log"));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}   (.*)\r)");
  std::vector<std::string> texts;
  for (size_t start = 0; start < log.size();) {
    size_t end = log.find('\n', start);
    std::smatch m;
    std::string text = log.substr(start, end - start);
    ASSERT_TRUE(std::regex_match(text, m, line)) << text;
    texts.push_back(m[1]);
    start = end + 1;
  }
  const std::vector<std::string> expected = {"Downloading " + feed->XmlUrl,
                                             "Status: Resolving hostname 127.0.0.1.",
                                             "Status: Connecting to 127.0.0.1.", "Status: Connected.",
                                             "Progress: " + std::to_string(Rss({"One"}).size())};
  ASSERT_GE(texts.size(), expected.size() + 2);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + expected.size()), expected);
  EXPECT_EQ(texts[texts.size() - 2], "Status: Disconnecting.");
  EXPECT_EQ(texts.back(), "Status: Disconnected.");
}

TEST_F(DownloadNetworkTest, AnEmptyQueueShowsTheWindowAndWritesAnEmptyLog) {
  WriteFile(dir.File("download.log"), "the previous run");
  {
    auto window = NewWindow();
    test::RunUntilFinished(*window);
    EXPECT_TRUE(window->isVisible());
  }
  EXPECT_EQ(ReadFile(dir.File("download.log")), "");
  EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
}  // namespace skimbrook
