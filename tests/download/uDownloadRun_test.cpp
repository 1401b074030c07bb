// The download run with a scripted HTTP client: the file protocol, the row statuses, the
// merge into the feed model, the log, the proxy hand-over and aborting.
#include "download/uDownloadRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "base/uFiles.h"
#include "download/DownloadTestSupport.h"
#include "tools/TestSupport.h"

namespace skimbrook {
namespace {

using test::ReadFile;
using test::Rss;
using test::TRecordingView;
using test::TScriptedClient;
using test::WriteFile;

class DownloadRunTest : public ::testing::Test {
 protected:
  DownloadRunTest() {
    SetDataFolder(dir.Path());
    auto owned = std::make_unique<TScriptedClient>();
    client = owned.get();
    run = std::make_unique<TDownloadRun>(std::move(owned), view);
  }
  ~DownloadRunTest() override { SetWriteFaultHookForTests(nullptr); }

  std::shared_ptr<TFeed> AddFeed(const std::string& XmlUrl, const std::string& Title = "Feed") {
    auto feed = std::make_shared<TFeed>(Title, "", XmlUrl, "");
    list.Add(feed);
    return feed;
  }
  void Answer(const std::string& Url, std::string Body) {
    client->Answers[Url] = [Body] { return Body; };
  }
  std::string Cache(const std::string& XmlUrl) const { return dir.Path() + AlphaNumOnly(XmlUrl) + ".xml"; }
  std::vector<std::string> Statuses() const {
    std::vector<std::string> statuses;
    for (int row = 0; row < run->RowCount(); ++row) statuses.push_back(run->RowStatus(row));
    return statuses;
  }
  void Run() { run->RunQueue(proxy); }

  test::TTempDir dir;
  std::optional<THttpProxy> proxy;
  TFeedList list;
  TRecordingView view;
  TScriptedClient* client;
  std::unique_ptr<TDownloadRun> run;
};

// ---------------------------------------------------------------------------------------
// Pieces

TEST(DownloadedLines, SplitAtEveryLineEndAndStopAtNul) {
  struct TCase {
    std::string Text;
    std::vector<std::string> Lines;
  };
  const TCase cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"a\r\r\n", {"a", ""}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {std::string("a\nb\0c\nd", 7), {"a", "b"}},
      {std::string("\0abc", 4), {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    ForEachDownloadedLine(c.Text, [&](std::string_view Line) { lines.emplace_back(Line); });
    EXPECT_EQ(lines, c.Lines) << ::testing::PrintToString(c.Text);
  }
}

TEST(DownloadedText, IsStoredWithCrLfAndMovesTheOldCacheAsideOnlyWhenNoBackupExists) {
  struct TCase {
    const char* Name;
    std::optional<std::string> Cache, Backup;
    std::optional<std::string> BackupAfter;
  };
  const TCase cases[] = {
      {"first download", std::nullopt, std::nullopt, std::nullopt},
      {"cache only", "old", std::nullopt, "old"},
      {"leftover backup is kept", "old", "older", "older"},
      {"backup without cache", std::nullopt, "older", "older"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TTempDir dir;
    std::string cache = dir.File("feed.xml");
    if (c.Cache) WriteFile(cache, *c.Cache);
    if (c.Backup) WriteFile(cache + ".bak", *c.Backup);

    StoreDownloadedText(cache, "<rss>\n<channel/>\n</rss>");

    EXPECT_EQ(ReadFile(cache), "<rss>\r\n<channel/>\r\n</rss>\r\n");
    EXPECT_EQ(test::Exists(cache + ".bak"), c.BackupAfter.has_value());
    if (c.BackupAfter) {
      EXPECT_EQ(ReadFile(cache + ".bak"), *c.BackupAfter);
    }
  }
}

TEST(DownloadedText, PutsTheOldCacheBackWhenTheNewOneCannotBeWritten) {
  test::TTempDir dir;
  std::string cache = dir.File("feed.xml");
  WriteFile(cache, "old");
  SetWriteFaultHookForTests([](size_t) { return ENOSPC; });
  EXPECT_THROW(StoreDownloadedText(cache, "new"), std::runtime_error);
  SetWriteFaultHookForTests(nullptr);
  EXPECT_EQ(ReadFile(cache), "old");
  EXPECT_FALSE(test::Exists(cache + ".bak"));
}

TEST(AddressWithoutPassword, HidesOnlyAPasswordInTheUserInformation) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://user:secret@host/feed", "http://user:***@host/feed"},
      {"https://u:p%40ss@host:8080/f?x=1", "https://u:***@host:8080/f?x=1"},
      {"http://a:b@c@host/feed", "http://a:***@host/feed"},
      {"user:secret@host/feed", "user:***@host/feed"},
      {"http://user@host/feed", "http://user@host/feed"},
      {"http://user:@host/", "http://user:@host/"},
      {"http://host:8080/feed", "http://host:8080/feed"},
      {"https://mastodon.example/@someone.rss", "https://mastodon.example/@someone.rss"},
      {"http://host/feed?mail=a:b@c", "http://host/feed?mail=a:b@c"},
      {"http://host#a:b@c", "http://host#a:b@c"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(AddressWithoutPassword(url), shown) << url;
}

TEST(LogTimeStamp, HasDateTimeAndMillisecondsInLocalTime) {
  test::TScopedEnv tz("TZ", "UTC");
  ::tzset();
  // 2024-03-05 07:08:09.045 UTC
  auto time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1709622489045));
  EXPECT_EQ(LogTimeStamp(time), "2024-03-05 07:08:09:045");
  test::TScopedEnv berlin("TZ", "CET-1");
  ::tzset();
  EXPECT_EQ(LogTimeStamp(time), "2024-03-05 08:08:09:045");
}

// ---------------------------------------------------------------------------------------
// The run

TEST_F(DownloadRunTest, StoresMergesAndNotifiesEachFeedInOrder) {
  auto feed = AddFeed("http://a.example/feed.xml", "Old title");
  Answer(feed->XmlUrl, Rss({"One", "Two"}));
  std::vector<std::string> order;
  feed->OnChange = [&](int, TFeed& F) { order.push_back("changed " + std::to_string(F.ItemCount())); };
  run->OnFeedApplied = [&](TFeed& F) { order.push_back("applied " + F.Title); };
  run->QueueFeed(feed);

  Run();

  EXPECT_EQ(ReadFile(Cache(feed->XmlUrl)), Rss({"One", "Two"}, "\r\n"));
  EXPECT_EQ(feed->ItemCount(), 2);
  EXPECT_EQ(feed->UnreadCount, 2);
  EXPECT_EQ(order, (std::vector<std::string>{"changed 2", "applied Channel"}));
  EXPECT_EQ(view.Events, (std::vector<std::string>{"add 0 Old title http://a.example/feed.xml", "start 0",
                                                   "status 0 downloading...", "status 0 done"}));
}

TEST_F(DownloadRunTest, CarriesReadFlagsFromThePreviousCacheAndRemovesTheBackup) {
  auto feed = AddFeed("http://a.example/feed.xml");
  Answer(feed->XmlUrl, Rss({"Kept", "Old"}));
  run->QueueFeed(feed);
  Run();
  feed->Items(0).IsRead = true;
  feed->SaveCache();

  Answer(feed->XmlUrl, Rss({"New", "Kept"}));
  auto second = std::make_unique<TDownloadRun>(std::make_unique<TScriptedClient>(*client), view);
  second->QueueFeed(feed);
  second->RunQueue(proxy);

  ASSERT_EQ(feed->ItemCount(), 2);
  EXPECT_FALSE(feed->Items(0).IsRead);
  EXPECT_TRUE(feed->Items(1).IsRead);
  EXPECT_EQ(feed->UnreadCount, 1);
  EXPECT_FALSE(test::Exists(Cache(feed->XmlUrl) + ".bak"));
}

TEST_F(DownloadRunTest, AFailedFetchMarksOnlyItsRowAndLeavesTheFilesAlone) {
  auto failing = AddFeed("http://a.example/missing.xml");
  auto good = AddFeed("http://b.example/feed.xml");
  Answer(good->XmlUrl, Rss({"One"}));
  WriteFile(Cache(failing->XmlUrl), "cached");
  WriteFile(Cache(failing->XmlUrl) + ".bak", "backup");
  run->QueueFeed(failing);
  run->QueueFeed(good);

  Run();

  EXPECT_EQ(Statuses(), (std::vector<std::string>{"error", "done"}));
  EXPECT_EQ(ReadFile(Cache(failing->XmlUrl)), "cached");
  EXPECT_EQ(ReadFile(Cache(failing->XmlUrl) + ".bak"), "backup");
  EXPECT_EQ(failing->ItemCount(), -1);
  EXPECT_EQ(good->ItemCount(), 1);
}

TEST_F(DownloadRunTest, ADocumentThatIsNotAFeedIsNeverStoredAndItsRowEndsInError) {
  auto page = AddFeed("http://a.example/page.html");
  auto empty = AddFeed("http://a.example/empty.xml");
  Answer(page->XmlUrl, "<html>\n<body/>\n</html>");
  Answer(empty->XmlUrl, "");
  bool applied = false;
  run->OnFeedApplied = [&](TFeed&) { applied = true; };
  run->QueueFeed(page);
  run->QueueFeed(empty);

  Run();

  EXPECT_FALSE(FileExists(Cache(page->XmlUrl)));
  EXPECT_FALSE(FileExists(Cache(empty->XmlUrl)));
  EXPECT_EQ(run->RowStatus(0), "error");
  EXPECT_EQ(run->RowStatus(1), "error");
  EXPECT_FALSE(applied);
}

TEST_F(DownloadRunTest, FeedsSharingACacheFileAreStoredInRowOrder) {
  auto first = AddFeed("http://a.example/feed");
  auto second = AddFeed("http://a.example/feed/");
  ASSERT_EQ(first->CacheFileName(), second->CacheFileName());
  Answer(first->XmlUrl, Rss({"A", "B"}));
  client->Answers[second->XmlUrl] = [&] {
    // The first row's result, as the user would have read it meanwhile.
    first->Items(0).IsRead = true;
    first->SaveCache();
    return Rss({"A", "C"});
  };
  run->QueueFeed(first);
  run->QueueFeed(second);

  Run();

  EXPECT_EQ(Statuses(), (std::vector<std::string>{"done", "done"}));
  ASSERT_EQ(second->ItemCount(), 2);
  EXPECT_TRUE(second->Items(0).IsRead);
  EXPECT_FALSE(second->Items(1).IsRead);
  EXPECT_NE(ReadFile(first->CacheFileName()).find("<![CDATA[C]]>"), std::string::npos);
}

TEST_F(DownloadRunTest, ALeftoverBackupGivesTheReadFlagsAndIsThenRemoved) {
  auto feed = AddFeed("http://a.example/feed.xml");
  Answer(feed->XmlUrl, Rss({"Read before", "Other"}));
  // The backup a failed merge left behind, and a cache file written since.
  std::string backup = Cache(feed->XmlUrl) + ".bak";
  WriteFile(backup,
            "<rss version=\"2.0\"><channel><item isRead=\"true\"><title>Read before</title></item>"
            "</channel></rss>");
  WriteFile(Cache(feed->XmlUrl),
            "<rss version=\"2.0\"><channel><item><title>Other</title></item></channel></rss>");
  run->QueueFeed(feed);

  Run();

  EXPECT_EQ(Statuses(), std::vector<std::string>{"done"});
  ASSERT_EQ(feed->ItemCount(), 2);
  EXPECT_TRUE(feed->Items(0).IsRead);
  EXPECT_FALSE(feed->Items(1).IsRead);
  EXPECT_FALSE(test::Exists(backup));
}

TEST_F(DownloadRunTest, AFailedCacheWriteKeepsTheOldCacheInPlace) {
  auto feed = AddFeed("http://a.example/feed.xml");
  Answer(feed->XmlUrl, Rss({"New"}));
  WriteFile(Cache(feed->XmlUrl), Rss({"Old"}));
  SetWriteFaultHookForTests([](size_t) { return EIO; });
  run->QueueFeed(feed);

  Run();

  EXPECT_EQ(Statuses(), std::vector<std::string>{"error"});
  SetWriteFaultHookForTests(nullptr);
  EXPECT_EQ(ReadFile(Cache(feed->XmlUrl)), Rss({"Old"}));
  EXPECT_FALSE(test::Exists(Cache(feed->XmlUrl) + ".bak"));
}

TEST_F(DownloadRunTest, LogsEachFeedWithTheClientsEventsAndTheReasonOfAFailure) {
  auto a = AddFeed("http://a.example/feed.xml");
  auto b = AddFeed("http://b.example/missing.xml");
  Answer(a->XmlUrl, "<rss/>");
  run->QueueFeed(a);
  run->QueueFeed(b);
  run->AddLogLine("Before");

  Run();

  const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}   (.*)$)");
  std::vector<std::string> texts;
  for (const auto& line : run->LogLines()) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, stamp)) << line;
    texts.push_back(m[1]);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Before", "Downloading http://a.example/feed.xml", "Status: Connected.", "Progress: 6",
                       "Failed: not a feed (HTTP status 200)", "Downloading http://b.example/missing.xml",
                       "Status: Connected.", "Failed: 404 Not Found (HTTP status 404)"}));

  std::string path = dir.File("download.log");
  run->WriteLog(path);
  EXPECT_EQ(ReadFile(path), JoinLinesCRLF(run->LogLines()));
  EXPECT_EQ(ReadFile(path).substr(ReadFile(path).size() - 2), "\r\n");
}

TEST_F(DownloadRunTest, APasswordInAFeedAddressReachesTheServerButNeitherTheLogNorTheRow) {
  auto feed = AddFeed("http://reader:s3cret@a.example/feed.xml");
  Answer(feed->XmlUrl, Rss({"One"}));
  run->QueueFeed(feed);
  Run();
  EXPECT_EQ(client->Fetched, std::vector<std::string>{feed->XmlUrl});
  EXPECT_EQ(view.Events.at(0), "add 0 Feed http://reader:***@a.example/feed.xml");
  std::string path = dir.File("download.log");
  run->WriteLog(path);
  EXPECT_EQ(ReadFile(path).find("s3cret"), std::string::npos);
  EXPECT_NE(ReadFile(path).find("Downloading http://reader:***@a.example/feed.xml"), std::string::npos);
}

// A client whose every answer is scripted, as a response or as the failure of a transfer.
class TOutcomeClient : public HttpClient {
 public:
  std::map<std::string, THttpOutcome> Outcomes;
  THttpResponse Fetch(const THttpRequest& Request) override {
    const THttpOutcome& outcome = Outcomes.at(Request.Url);
    if (!outcome.Response) throw THttpFailure(outcome.Failure);
    return *outcome.Response;
  }
  void SetProxy(const THttpProxy&) override {}
  void Abort() override {}
};

TEST_F(DownloadRunTest, EachFailureShowsItsReasonAndLogsItWithTheHttpStatus) {
  const struct {
    const char* Url;
    THttpOutcome Outcome;
    const char* Reason;
    const char* LogLine;
  } cases[] = {
      {"http://a.example/gone",
       {THttpResponse{410, "HTTP/1.1 410 Gone", {}, "", ""}, ""},
       "410 Gone",
       "Failed: 410 Gone (HTTP status 410)"},
      {"http://a.example/page",
       {THttpResponse{200, "HTTP/1.1 200 OK", {}, "<html/>", ""}, ""},
       "not a feed",
       "Failed: not a feed (HTTP status 200)"},
      {"http://a.example/down",
       {std::nullopt, "cannot connect"},
       "cannot connect",
       "Failed: cannot connect (no HTTP status)"},
      {"http://a.example/old",
       {THttpResponse{301, "HTTP/1.1 301 Moved Permanently", {}, "", "http://me:pw@b.example/new"}, ""},
       "moved to http://me:***@b.example/new",
       "Failed: moved to http://me:***@b.example/new (HTTP status 301)"},
      {"http://a.example/fine", {THttpResponse{200, "HTTP/1.1 200 OK", {}, Rss({"One"}), ""}, ""}, "", ""},
  };
  auto owned = std::make_unique<TOutcomeClient>();
  for (const auto& c : cases) owned->Outcomes[c.Url] = c.Outcome;
  TRecordingView reasons;
  TDownloadRun outcomes(std::move(owned), reasons);
  for (const auto& c : cases) outcomes.QueueFeed(AddFeed(c.Url));
  outcomes.RunQueue(std::nullopt);

  std::vector<std::string> failed;
  for (const std::string& line : outcomes.LogLines())
    if (line.find("   Failed: ") != std::string::npos) failed.push_back(line.substr(line.find("Failed: ")));
  std::vector<std::string> expectedLines;
  for (int row = 0; row < outcomes.RowCount(); ++row) {
    const auto& c = cases[row];
    EXPECT_EQ(outcomes.RowReason(row), c.Reason) << c.Url;
    EXPECT_EQ(outcomes.RowStatus(row), *c.Reason ? "error" : "done") << c.Url;
    if (*c.LogLine) expectedLines.push_back(c.LogLine);
  }
  EXPECT_EQ(failed, expectedLines);
  EXPECT_EQ(std::count_if(reasons.Events.begin(), reasons.Events.end(),
                          [](const std::string& E) { return E.starts_with("reason "); }),
            4);
}

// The texts of the log's lines that start with Prefix, without their time stamps; with
// Feed, only those logged while that feed was downloaded.
std::vector<std::string> LinesStartingWith(const TDownloadRun& Run, const std::string& Prefix,
                                           const std::string& Feed = "") {
  std::vector<std::string> found;
  bool inFeed = Feed.empty();
  for (const std::string& line : Run.LogLines()) {
    std::string text = line.substr(line.find("   ") + 3);
    if (!Feed.empty() && text.starts_with("Downloading ")) inFeed = text == "Downloading " + Feed;
    if (inFeed && text.starts_with(Prefix)) found.push_back(text);
  }
  return found;
}

TEST_F(DownloadRunTest, AHopThatCannotConnectFailsWithItsOwnReasonAndKeepsTheMove) {
  auto owned = std::make_unique<TOutcomeClient>();
  owned->Outcomes["http://a.example/old"] = {
      THttpResponse{301, "HTTP/1.1 301 Moved Permanently", {}, "<p>moved</p>", "http://b.example/new"}, ""};
  owned->Outcomes["http://b.example/new"] = {std::nullopt, "cannot connect"};
  TRecordingView quiet;
  TDownloadRun redirected(std::move(owned), quiet);
  TRunOptions options;
  options.FollowRedirects = true;
  redirected.SetOptions(options);
  redirected.QueueFeed(AddFeed("http://a.example/old"));
  redirected.RunQueue(std::nullopt);

  // The last transfer's failure, not the redirect's answer before it.
  EXPECT_EQ(redirected.RowReason(0), "cannot connect");
  EXPECT_EQ(LinesStartingWith(redirected, "Failed: "),
            std::vector<std::string>{"Failed: cannot connect (no HTTP status)"});
  EXPECT_EQ(redirected.FetchState().For("http://a.example/old").MovedTo, "http://b.example/new");
}

TEST_F(DownloadRunTest, ProgressIsLoggedOncePer64KiBAndTenthOfASecondAndAlwaysAtTheEnd) {
  auto bytes = AddFeed("http://a.example/bytes.xml");
  auto slow = AddFeed("http://b.example/slow.xml");
  constexpr std::int64_t kBody = 1000000;
  client->Answers[bytes->XmlUrl] = [&] {
    for (std::int64_t n = 1; n <= kBody; ++n) client->OnProgress(n);
    return std::string(kBody, 'x');
  };
  std::int64_t slowMs = 0;
  constexpr std::int64_t kSteps = 12;
  client->Answers[slow->XmlUrl] = [&] {
    auto start = std::chrono::steady_clock::now();
    for (std::int64_t n = 1; n <= kSteps; ++n) {
      client->OnProgress(n * kProgressLineBytes);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    slowMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                 .count();
    return std::string(kSteps * kProgressLineBytes, 'x');
  };
  run->QueueFeed(bytes);
  run->QueueFeed(slow);
  Run();

  auto byByte = LinesStartingWith(*run, "Progress: ", bytes->XmlUrl);
  EXPECT_LE(byByte.size(), size_t{kBody / kProgressLineBytes + 1});
  ASSERT_FALSE(byByte.empty());
  EXPECT_EQ(byByte.back(), "Progress: " + std::to_string(kBody));
  auto byTime = LinesStartingWith(*run, "Progress: ", slow->XmlUrl);
  EXPECT_LE(byTime.size(), size_t(slowMs / kProgressLineInterval.count() + 2));
  ASSERT_FALSE(byTime.empty());
  EXPECT_EQ(byTime.back(), "Progress: " + std::to_string(kSteps * kProgressLineBytes));
  EXPECT_EQ(std::set<std::string>(byTime.begin(), byTime.end()).size(), byTime.size()) << "no count twice";
}

TEST_F(DownloadRunTest, AFeedsClientLinesBeyondTheLimitAreCountedInsteadAndTheNextFeedLogsAgain) {
  auto chatty = AddFeed("http://a.example/chatty.xml");
  auto quiet = AddFeed("http://b.example/quiet.xml");
  client->Answers[chatty->XmlUrl] = [&] {
    for (int i = 0; i < 1000; ++i) client->OnStatus("Connecting to 192.0.2." + std::to_string(i % 250) + ".");
    return Rss({"One"});
  };
  Answer(quiet->XmlUrl, Rss({"One"}));
  run->QueueFeed(chatty);
  run->QueueFeed(quiet);
  Run();

  auto left = LinesStartingWith(*run, "Log: ");
  // The scripted client says "Connected." first; the count at the end is always logged.
  EXPECT_EQ(left, std::vector<std::string>{"Log: 801 lines of this feed left out"});
  EXPECT_EQ(LinesStartingWith(*run, "Status: Connecting").size(), size_t{kMaxClientLinesPerFeed - 1});
  EXPECT_EQ(LinesStartingWith(*run, "Progress: ", chatty->XmlUrl).size(), 1u);
  EXPECT_EQ(LinesStartingWith(*run, "", quiet->XmlUrl),
            (std::vector<std::string>{"Downloading " + quiet->XmlUrl, "Status: Connected.",
                                      "Progress: " + std::to_string(Rss({"One"}).size())}));
}

TEST_F(DownloadRunTest, AnEmptyQueueReturnsAtOnceAndWritesAnEmptyLog) {
  Run();
  EXPECT_TRUE(client->Fetched.empty());
  std::string path = dir.File("download.log");
  WriteFile(path, "previous run");
  run->WriteLog(path);
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(DownloadRunTest, HandsTheProxyAndItsCredentialsToTheClientOnlyWhenOneIsGiven) {
  Run();
  EXPECT_FALSE(client->Proxy.has_value());

  for (bool authentication : {false, true}) {
    proxy = THttpProxy{"proxy.example", 3128, "user", "secret", authentication};
    Run();
    ASSERT_TRUE(client->Proxy.has_value());
    EXPECT_EQ(client->Proxy->Host, "proxy.example");
    EXPECT_EQ(client->Proxy->Port, 3128);
    EXPECT_EQ(client->Proxy->UserName, "user");
    EXPECT_EQ(client->Proxy->Password, "secret");
    EXPECT_EQ(client->Proxy->BasicAuthentication, authentication);
  }
}

TEST_F(DownloadRunTest, AbortEndsTheRowInProgressAndMarksItAndTheRestStopped) {
  auto a = AddFeed("http://a.example/feed.xml");
  auto b = AddFeed("http://b.example/feed.xml");
  auto c = AddFeed("http://c.example/feed.xml");
  Answer(a->XmlUrl, Rss({"One"}));
  client->Answers[b->XmlUrl] = [&]() -> std::string {
    run->Abort();
    throw std::runtime_error("Aborted");
  };
  Answer(c->XmlUrl, Rss({"One"}));
  for (const auto& feed : {a, b, c}) run->QueueFeed(feed);

  Run();

  EXPECT_EQ(Statuses(), (std::vector<std::string>{"done", "stopped", "stopped"}));
  EXPECT_EQ(run->FailedRows(), 0);
  EXPECT_EQ(client->Aborts, 1);
  EXPECT_EQ(client->Fetched.size(), 2u);
}

TEST_F(DownloadRunTest, RefusesASecondRunStartedWhileItWaits) {
  auto feed = AddFeed("http://a.example/feed.xml");
  bool refused = false;
  client->Answers[feed->XmlUrl] = [&] {
    try {
      Run();
    } catch (const std::logic_error&) {
      refused = true;
    }
    return Rss({"One"});
  };
  run->QueueFeed(feed);
  Run();
  EXPECT_TRUE(refused);
  EXPECT_EQ(Statuses(), std::vector<std::string>{"done"});
  EXPECT_EQ(client->Fetched.size(), 1u);
}

TEST_F(DownloadRunTest, AFeedRemovedFromTheListDuringItsFetchIsStillFinishedSafely) {
  auto feed = AddFeed("http://a.example/feed.xml");
  run->QueueFeed(feed);
  client->Answers[feed->XmlUrl] = [&] {
    // What the main window's remove command does while the fetch waits.
    list.Delete(list.IndexOf(*feed));
    feed->OnChange = nullptr;
    feed.reset();
    return Rss({"One"});
  };
  TFeed* seen = nullptr;
  run->OnFeedApplied = [&](TFeed& F) { seen = &F; };

  Run();

  EXPECT_EQ(Statuses(), std::vector<std::string>{"done"});
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen, run->RowFeed(0).get());
  EXPECT_EQ(seen->ItemCount(), 1);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace skimbrook
