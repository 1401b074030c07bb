#include "store/uItemStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <regex>

#include "base/uFiles.h"
#include "store/StoreTestSupport.h"

namespace skimbrook {
namespace {

using test::RssDocument;
using test::TDocItem;
using TTitles = std::vector<std::string>;

class ItemStoreTest : public test::StoreTest {};

// ---------------------------------------------------------------------------------------
// Filling

TEST_F(ItemStoreTest, KeepsEveryFieldAsTheFeedsBytes) {
  auto feed = AddFeed("Cafe", "http://user:secret@News.Example/rss");
  const std::string document =
      "<rss version=\"2.0\"><channel><title>Caf\xE9 news</title><item><title>Caf\xE9 au lait</title>"
      "<guid>urn:1</guid><link>http://news.example/1</link><description>Hot "
      "&lt;b&gt;milk&lt;/b&gt;</description>"
      "<pubDate>Mon, 04 Mar 2024 08:00:00 GMT</pubDate>"
      "<enclosure url=\"http://news.example/1.mp3\" type=\"audio/mpeg\" "
      "length=\"12\"/></item></channel></rss>";
  ASSERT_TRUE(Download(*feed, document, "windows-1252").Ok());

  const auto item = store->FindItem(feed->XmlUrl, feed->Items(0));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->FeedUrl, "http://news.example/rss") << "no credentials in the store";
  EXPECT_EQ(item->FeedTitle, "Caf\xE9 news");
  EXPECT_EQ(item->Encoding, "windows-1252");
  EXPECT_EQ(item->Title, "Caf\xE9 au lait");
  EXPECT_EQ(item->Description, "Hot <b>milk</b>");
  EXPECT_EQ(item->PubDate, "Mon, 04 Mar 2024 08:00:00 GMT");
  ASSERT_TRUE(item->Date);
  EXPECT_EQ(*item->Date, std::chrono::sys_days{std::chrono::year{2024} / 3 / 4} + std::chrono::hours(8));
  EXPECT_EQ(item->Enclosures, (std::vector<TEnclosure>{{"http://news.example/1.mp3", "audio/mpeg", "12"}}));
  EXPECT_EQ(item->FirstSeen, now);
  EXPECT_TRUE(item->IsCurrent);
  EXPECT_FALSE(item->IsRead);
  EXPECT_TRUE(store->HoldsFeed(feed->XmlUrl));
  EXPECT_EQ(std::filesystem::status(store->Path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The user reads B; B leaves the document and comes back. The title-matched backup no
// longer knows it, so the feed gives it back unread; the store gives it its flag back.
TEST_F(ItemStoreTest, ItemThatComesBackKeepsItsReadFlag) {
  auto feed = AddFeed("F", "http://a.example/rss");
  const TDocItem a{"A", "a", "", "", "Fri, 01 Mar 2024 10:00:00 GMT"};
  const TDocItem b{"B", "b", "", "", "Sat, 02 Mar 2024 10:00:00 GMT"};
  const TDocItem c{"C", "c", "", "", "Sun, 03 Mar 2024 10:00:00 GMT"};
  ASSERT_TRUE(Download(*feed, RssDocument({a, b, c})).Ok());
  feed->Items(1).SetRead(true);
  ASSERT_TRUE(store->SetRead(feed->XmlUrl, feed->Items(1)).Ok());

  AdvanceDays(1);
  ASSERT_TRUE(Download(*feed, RssDocument({c})).Ok());
  EXPECT_EQ(Titles(store->OlderItems(feed->XmlUrl)), (TTitles{"B", "A"})) << "newest first";
  EXPECT_EQ(store->OlderUnreadCount(feed->XmlUrl), 1);

  AdvanceDays(1);
  const TStoreResult back = Download(*feed, RssDocument({b, c}));
  ASSERT_TRUE(back.Ok()) << back.Problem;
  EXPECT_EQ(back.RestoredReadFlags, 1);
  EXPECT_TRUE(IsReadInFeed(*feed, "B"));
  EXPECT_EQ(feed->UnreadCount, 1);
  EXPECT_EQ(Titles(store->OlderItems(feed->XmlUrl)), (TTitles{"A"}));
  // The cache file carries the flag too, so the next download keeps it by title.
  TFeed reloaded("F", "", feed->XmlUrl, "");
  reloaded.LoadFromFile(feed->CacheFileName());
  EXPECT_TRUE(IsReadInFeed(reloaded, "B"));
  EXPECT_EQ(store->FindItem(feed->XmlUrl, feed->Items(0))->FirstSeen, now - std::chrono::days(2));
}

TEST_F(ItemStoreTest, OlderItemsWithoutDatesGoByWhenFirstSeen) {
  auto feed = AddFeed("F", "http://a.example/rss");
  ASSERT_TRUE(Download(*feed, RssDocument({{"Old", "1"}})).Ok());
  AdvanceDays(1);
  ASSERT_TRUE(Download(*feed, RssDocument({{"Old", "1"}, {"New", "2"}})).Ok());
  AdvanceDays(1);
  ASSERT_TRUE(Download(*feed, RssDocument({{"Newest", "3"}})).Ok());
  EXPECT_EQ(Titles(store->OlderItems(feed->XmlUrl)), (TTitles{"New", "Old"}));
}

TEST_F(ItemStoreTest, CatchUpAndReadFlagsReachOlderItems) {
  auto feed = AddFeed("F", "http://a.example/rss");
  ASSERT_TRUE(Download(*feed, RssDocument({{"A", "a"}, {"B", "b"}})).Ok());
  ASSERT_TRUE(Download(*feed, RssDocument({{"C", "c"}})).Ok());
  const std::vector<TStoredItem> older = store->OlderItems(feed->XmlUrl);
  ASSERT_EQ(older.size(), 2u);
  ASSERT_TRUE(store->SetRead(older[0].Id, true).Ok());
  EXPECT_EQ(store->OlderUnreadCount(feed->XmlUrl), 1);
  ASSERT_TRUE(store->CatchUp(feed->XmlUrl).Ok());
  EXPECT_EQ(store->OlderUnreadCount(feed->XmlUrl), 0);
  EXPECT_TRUE(store->FindItem(feed->XmlUrl, feed->Items(0))->IsRead);
}

TEST_F(ItemStoreTest, FeedNotHeldIsFilledFromItsCacheFileWithoutLoadingIt) {
  auto feed = AddFeed("F", "http://a.example/rss");
  test::WriteFile(feed->CacheFileName(), test::RssDocument({{"A", "a"}}));
  ASSERT_FALSE(store->HoldsFeed(feed->XmlUrl));
  ASSERT_TRUE(store->StoreFeedIfAbsent(*feed, "").Ok());
  EXPECT_EQ(feed->ItemCount(), -1);
  EXPECT_TRUE(store->HoldsFeed(feed->XmlUrl));
  EXPECT_EQ(test::ReadFile(feed->CacheFileName()), test::RssDocument({{"A", "a"}}));
  EXPECT_FALSE(store->StoreFeed(*feed, "").Ok()) << "unloaded: not a feed whose items all left";
  EXPECT_TRUE(store->OlderItems(feed->XmlUrl).empty());
}

TEST_F(ItemStoreTest, MovedFeedTakesItsItemsAlong) {
  auto feed = AddFeed("F", "http://old.example/rss");
  ASSERT_TRUE(Download(*feed, RssDocument({{"A", "a"}})).Ok());
  ASSERT_TRUE(store->SetStarred(feed->XmlUrl, feed->Items(0), true).Ok());
  ASSERT_TRUE(store->MoveFeed("http://old.example/rss", "http://new.example/rss").Ok());
  EXPECT_TRUE(store->FindItem("http://new.example/rss", feed->Items(0))->IsStarred);
  EXPECT_FALSE(store->HoldsFeed("http://old.example/rss"));
}

// ---------------------------------------------------------------------------------------
// Stars

TEST_F(ItemStoreTest, StarsStayWhenItemsLeaveAndListEveryFeedNewestFirst) {
  auto one = AddFeed("One", "http://one.example/rss");
  auto two = AddFeed("Two", "http://two.example/rss");
  ASSERT_TRUE(
      Download(*one, RssDocument({{"One A", "a", "", "", "2024-01-01"}, {"One B", "b"}}, "One")).Ok());
  ASSERT_TRUE(Download(*two, RssDocument({{"Two A", "a", "", "", "2024-02-01"}}, "Two")).Ok());
  ASSERT_TRUE(store->SetStarred(one->XmlUrl, one->Items(0), true).Ok());
  ASSERT_TRUE(store->SetStarred(two->XmlUrl, two->Items(0), true).Ok());
  ASSERT_TRUE(Download(*one, RssDocument({{"One B", "b"}})).Ok());

  const std::vector<TStoredItem> starred = store->StarredItems();
  EXPECT_EQ(Titles(starred), (TTitles{"Two A", "One A"}));
  ASSERT_EQ(starred.size(), 2u);
  EXPECT_EQ(starred[0].FeedTitle, "Two");
  EXPECT_FALSE(starred[1].IsCurrent);
  ASSERT_TRUE(store->SetStarred(starred[0].Id, false).Ok());
  EXPECT_EQ(Titles(store->StarredItems()), (TTitles{"One A"}));
  TFeedItem unknown;
  unknown.Guid = "never stored";
  EXPECT_FALSE(store->SetStarred(one->XmlUrl, unknown, true).Ok());
}

// ---------------------------------------------------------------------------------------
// Search over real feeds in Cyrillic (KOI8-R) and Japanese (EUC-JP) beside a Latin one.

class ItemStoreSearchTest : public test::StoreTest {
 protected:
  void SetUp() override {
    test::StoreTest::SetUp();
    const std::string corpus = test::CorpusPath();
    if (corpus.empty()) GTEST_SKIP() << "the shared corpus is not on this machine";
    russian = AddFeed("Russian", "http://ru.example/rss");
    japanese = AddFeed("Japanese", "http://jp.example/rss");
    latin = AddFeed("Latin", "http://fr.example/rss");
    ASSERT_TRUE(
        Download(*russian, test::ReadFile(corpus + "feedparser/tests/illformed/chardet/koi8r.xml"), "KOI8-R")
            .Ok());
    ASSERT_TRUE(
        Download(*japanese, test::ReadFile(corpus + "feedparser/tests/illformed/chardet/eucjp.xml"), "EUC-JP")
            .Ok());
    ASSERT_TRUE(Download(*latin, RssDocument({{"Crème brûlée au café", "1", "",
                                               "<p class=\"recipe\">Bien sûr</p>", "2024-02-01"},
                                              {"Ein Über-Gericht", "2", "", "", "2024-02-02"}},
                                             "Latin"))
                    .Ok());
  }
  TTitles FeedsFound(const std::string& Words, const std::vector<std::string>& Scope = {}) {
    TTitles feeds;
    for (const TStoredItem& item : store->Search(Words, Scope)) feeds.push_back(item.FeedTitle);
    EXPECT_EQ(store->LastProblem(), "") << Words;
    return feeds;
  }
  std::shared_ptr<TFeed> russian, japanese, latin;
};

TEST_F(ItemStoreSearchTest, FindsWordsOfEveryScriptByTheirStart) {
  struct TCase {
    const char* Words;
    TTitles Feeds;
  };
  const TCase cases[] = {
      {"пережит", {"Russian"}},                  // title, prefix
      {"НОВОГОДН", {"Russian"}},                 // any letter case
      {"безопасности застольной", {"Russian"}},  // text, any order
      {"正月", {"Japanese"}},                    // inside a title written without blanks
      {"ガンダム", {"Japanese"}},                // inside the text
      {"cafe", {"Latin"}},                       // without the accent
      {"CRÈME brul", {"Latin"}},                 // with it, and a prefix
      {"uber", {"Latin"}},
      {"recipe", {}},  // markup is not text
      {"café пережить", {}},
      {"\"AND title:* (", {}},  // the query language's operators are plain text
      {"   ", {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(FeedsFound(c.Words), c.Feeds) << c.Words;
}

TEST_F(ItemStoreSearchTest, FindsOlderItemsNewestFirstWithinTheScope) {
  ASSERT_TRUE(Download(*latin, RssDocument({{"Tarte au café", "3", "", "", "2024-02-03"}})).Ok());
  const std::vector<TStoredItem> found = store->Search("caf");
  EXPECT_EQ(Titles(found), (TTitles{"Tarte au café", "Crème brûlée au café"}));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_FALSE(found[1].IsCurrent);
  EXPECT_EQ(FeedsFound("caf", {russian->XmlUrl, japanese->XmlUrl}), TTitles{});
  EXPECT_EQ(FeedsFound("caf", {latin->XmlUrl}).size(), 2u);
}

// ---------------------------------------------------------------------------------------
// Keeping it small

TEST_F(ItemStoreTest, CleanUpKeepsRecentOlderItemsStarsAndSubscribedFeeds) {
  auto kept = AddFeed("Kept", "http://kept.example/rss");
  auto gone = AddFeed("Gone", "http://gone.example/rss");
  ASSERT_TRUE(Download(*kept, RssDocument({{"Left long ago", "1"}, {"Left long ago, starred", "2"}})).Ok());
  ASSERT_TRUE(store->SetStarred(kept->XmlUrl, kept->Items(1), true).Ok());
  AdvanceDays(100);
  ASSERT_TRUE(Download(*kept, RssDocument({{"Left lately", "3"}})).Ok());
  ASSERT_TRUE(Download(*kept, RssDocument({{"Current", "4"}})).Ok());
  ASSERT_TRUE(Download(*gone, RssDocument({{"Unsubscribed", "5"}, {"Unsubscribed, starred", "6"}})).Ok());
  ASSERT_TRUE(store->SetStarred(gone->XmlUrl, gone->Items(1), true).Ok());
  AdvanceDays(90);

  ASSERT_TRUE(store->Prune({kept->XmlUrl}, 180).Ok());
  EXPECT_EQ(Titles(store->OlderItems(kept->XmlUrl)), (TTitles{"Left lately", "Left long ago, starred"}));
  EXPECT_EQ(Titles(store->StarredItems()), (TTitles{"Unsubscribed, starred", "Left long ago, starred"}));
  EXPECT_FALSE(store->HoldsFeed(gone->XmlUrl));
  EXPECT_EQ(Titles(store->Search("left")), (TTitles{"Left lately", "Left long ago, starred"}));
  EXPECT_TRUE(store->Search("Unsubscribed").size() == 1);
  store.reset();
  EXPECT_EQ(test::QueryOnOwnConnection(dir.File("items.db"),
                                       "INSERT INTO item_text(item_text, rank) VALUES('integrity-check', 1)"),
            "")
      << "the index holds exactly the items that are left";
}

TEST_F(ItemStoreTest, RemovingASubscriptionKeepsOnlyItsStarredItems) {
  auto feed = AddFeed("F", "http://a.example/rss");
  ASSERT_TRUE(Download(*feed, RssDocument({{"A", "a"}, {"B", "b"}})).Ok());
  ASSERT_TRUE(store->SetStarred(feed->XmlUrl, feed->Items(1), true).Ok());
  ASSERT_TRUE(store->RemoveFeed(feed->XmlUrl).Ok());
  EXPECT_EQ(Titles(store->Search("a")), TTitles{});
  EXPECT_EQ(Titles(store->StarredItems()), (TTitles{"B"}));
  EXPECT_FALSE(store->HoldsFeed(feed->XmlUrl));
}

// ---------------------------------------------------------------------------------------
// Faults

struct TDamage {
  const char* Name;
  // Damages the closed store file at Path.
  void (*Apply)(const std::string& Path);
};

void Overwrite(const std::string& Path, size_t Offset, size_t Count) {
  std::string bytes = test::ReadFile(Path);
  ASSERT_GT(bytes.size(), Offset + Count);
  for (size_t i = Offset; i < Offset + Count; ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
  test::WriteFile(Path, bytes);
}

class ItemStoreDamageTest : public test::StoreTest, public ::testing::WithParamInterface<TDamage> {};

TEST_P(ItemStoreDamageTest, DamagedStoreIsSetAsideAndRebuiltFromTheCacheFiles) {
  auto feed = AddFeed("F", "http://a.example/rss");
  std::vector<TDocItem> items;
  for (int i = 0; i < 300; ++i) items.push_back({"Item " + std::to_string(i), std::to_string(i), "", "Text"});
  ASSERT_TRUE(Download(*feed, RssDocument(items)).Ok());
  feed->Items(7).SetRead(true);
  ASSERT_TRUE(store->SetRead(feed->XmlUrl, feed->Items(7)).Ok());
  store.reset();
  const std::string path = dir.File("items.db");
  GetParam().Apply(path);
  const std::string damagedBytes = test::ReadFile(path);

  store = std::make_unique<TItemStore>(Options());
  TOpenResult opened = store->Open();
  if (opened.DamagedCopyPath.empty()) {
    // Damage inside the pages shows when they are read, not at the cheap open.
    ASSERT_TRUE(opened.Ok());
    const TStoreResult check = store->QuickCheck();
    ASSERT_TRUE(check.Damaged) << check.Problem;
    EXPECT_TRUE(store->IsDamaged());
    opened = store->SetAsideDamaged();
  }
  ASSERT_TRUE(opened.Ok()) << opened.Problem;
  EXPECT_TRUE(opened.NeedsRebuild);
  EXPECT_TRUE(std::regex_match(opened.DamagedCopyPath, std::regex(".*/items\\.db\\.damaged-\\d{8}-\\d{6}")))
      << opened.DamagedCopyPath;
  EXPECT_EQ(test::ReadFile(opened.DamagedCopyPath), damagedBytes);

  ASSERT_TRUE(store->RebuildFromCacheFiles(list, nullptr).Ok());
  EXPECT_EQ(store->Search("item").size(), 200u);
  EXPECT_TRUE(store->FindItem(feed->XmlUrl, feed->Items(7))->IsRead) << "the cache file's flags";
  EXPECT_EQ(store->Open().NeedsRebuild, false);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, ItemStoreDamageTest,
    ::testing::Values(
        TDamage{"NotADatabase", [](const std::string& Path) { test::WriteFile(Path, "not a database"); }},
        TDamage{"HeaderOverwritten", [](const std::string& Path) { Overwrite(Path, 0, 100); }},
        TDamage{"PagesOverwritten", [](const std::string& Path) { Overwrite(Path, 4096, 8192); }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ItemStoreTest, FullDiskFailsTheFeedsStepAndLosesNothing) {
  auto feed = AddFeed("F", "http://a.example/rss");
  auto other = AddFeed("Other", "http://b.example/rss");
  ASSERT_TRUE(Download(*feed, RssDocument({{"A", "a"}})).Ok());
  const std::string opml = dir.File("default.opml");
  list.SaveToFile(opml);
  const std::string opmlBytes = test::ReadFile(opml);

  std::vector<TDocItem> many;
  for (int i = 0; i < 2000; ++i)
    many.push_back({"New " + std::to_string(i), std::to_string(i), "", "Some text"});
  test::SetDiskFull(true);
  const TStoreResult full = Download(*feed, RssDocument(many));
  EXPECT_FALSE(full.Ok());
  EXPECT_NE(full.Problem.find("disk is full"), std::string::npos) << full.Problem;
  EXPECT_FALSE(full.Damaged);
  EXPECT_EQ(feed->ItemCount(), 2000) << "the feed and its cache file are the download's";
  EXPECT_EQ(test::ReadFile(opml), opmlBytes);
  EXPECT_EQ(Titles(store->Search("A")), (TTitles{"A"})) << "the store is as before the step";
  EXPECT_TRUE(store->OlderItems(feed->XmlUrl).empty());

  test::SetDiskFull(false);
  ASSERT_TRUE(store->StoreFeed(*feed, "").Ok());
  ASSERT_TRUE(Download(*other, RssDocument({{"B", "b"}})).Ok());
  EXPECT_EQ(Titles(store->OlderItems(feed->XmlUrl)), (TTitles{"A"}));
  EXPECT_EQ(store->Search("new").size(), 200u);
}

TEST_F(ItemStoreTest, LockedStoreFailsTheStepUntilItIsFree) {
  auto feed = AddFeed("F", "http://a.example/rss");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(store->Path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const TStoreResult locked = Download(*feed, RssDocument({{"A", "a"}}));
  EXPECT_NE(locked.Problem.find("in use by another program"), std::string::npos) << locked.Problem;
  EXPECT_FALSE(store->HoldsFeed(feed->XmlUrl));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(store->StoreFeed(*feed, "").Ok());
}

TEST_F(ItemStoreTest, StoreFromALaterVersionIsLeftAlone) {
  store.reset();
  ASSERT_EQ(test::QueryOnOwnConnection(dir.File("items.db"), "PRAGMA user_version = 99"), "");
  store = std::make_unique<TItemStore>(Options());
  const TOpenResult opened = store->Open();
  EXPECT_NE(opened.Problem.find("later version"), std::string::npos) << opened.Problem;
  EXPECT_FALSE(store->IsOpen());
  EXPECT_FALSE(store->StoreFeed(*AddFeed("F", "http://a.example/rss"), "").Ok());
  EXPECT_EQ(test::QueryOnOwnConnection(dir.File("items.db"), "PRAGMA user_version"), "99");
}

}  // namespace
}  // namespace skimbrook
