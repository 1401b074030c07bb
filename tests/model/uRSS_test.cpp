// The feed model around the files: ownership, positions, read flags, callbacks and the
// order in which a read flag reaches the disk.
#include "model/uRSS.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "base/uFiles.h"

namespace skimbrook {
namespace {

using test::DataFolderTest;
using test::MakeFeed;
using test::MakeItem;

TEST(FeedModel, NewFeedIsNotLoadedUntilItsFirstItem) {
  TFeed feed;
  EXPECT_EQ(feed.ItemCount(), -1);
  EXPECT_EQ(feed.CountUnread(), 0);
  EXPECT_FALSE(feed.IsReadByTitle(""));
  feed.AddItem(MakeItem("a"));
  feed.AddItem(MakeItem("b", true));
  EXPECT_EQ(feed.ItemCount(), 2);
  EXPECT_EQ(feed.CountUnread(), 1);
  EXPECT_EQ(feed.Items(1).Feed, &feed);
  EXPECT_EQ(feed.ItemPtr(0)->Title, "a");
}

TEST(FeedModel, ConstructorTakesTitleHtmlUrlXmlUrlDescriptionInThatOrder) {
  TFeed feed("T", "http://site/", "http://site/rss", "D");
  EXPECT_EQ(feed.Title, "T");
  EXPECT_EQ(feed.HtmlUrl, "http://site/");
  EXPECT_EQ(feed.XmlUrl, "http://site/rss");
  EXPECT_EQ(feed.Description, "D");
  EXPECT_EQ(feed.UnreadCount, 0);
  EXPECT_EQ(feed.Owner, nullptr);
}

TEST(FeedList, AddInsertAndDeleteKeepOwnersAndPositionsRight) {
  TFeedList list;
  auto a = MakeFeed("a", "u1"), b = MakeFeed("b", "u2"), c = MakeFeed("c", "u3");
  std::vector<std::pair<int, std::string>> seen;
  for (auto* f : {a.get(), b.get(), c.get()})
    f->OnChange = [&seen](int Index, TFeed& Feed) { seen.emplace_back(Index, Feed.Title); };
  list.Add(a);
  list.Add(c);
  list.Insert(b, 1);
  EXPECT_EQ(b->Owner, &list);
  EXPECT_EQ(c->Owner, &list);
  c->Changed();
  b->Changed();

  // Moving an entry is Delete followed by Insert of the same object.
  std::shared_ptr<TFeed> moved = list.Delete(0);
  EXPECT_EQ(moved, a);
  EXPECT_EQ(a->Owner, nullptr) << "a taken-out entry must not point at the list";
  EXPECT_EQ(list.IndexOf(*a), -1);
  c->Changed();
  list.Insert(moved, 2);
  EXPECT_EQ(a->Owner, &list);
  EXPECT_EQ(a->Title, "a");
  a->Changed();
  b->Changed();
  EXPECT_EQ(seen,
            (std::vector<std::pair<int, std::string>>{{2, "c"}, {1, "b"}, {1, "c"}, {2, "a"}, {0, "b"}}));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Feeds(0)->Title, "b");
}

TEST(FeedList, ClearAndDestructionLeaveNoEntryPointingAtTheList) {
  auto kept = MakeFeed("kept", "u");
  {
    TFeedList list;
    list.Add(kept);
    list.Add(MakeFeed("other", "v"));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(kept->Owner, nullptr);
    list.Add(kept);
  }
  EXPECT_EQ(kept->Owner, nullptr);
  int index = 99;
  kept->OnChange = [&index](int Index, TFeed&) { index = Index; };
  kept->Changed();
  EXPECT_EQ(index, -1) << "a feed outside any list has no position";
}

TEST_F(DataFolderTest, ItemsOutlivingTheirFeedAreDetachedAndSetReadTouchesNoFile) {
  std::shared_ptr<TFeedItem> current;
  {
    TFeed feed("t", "", "http://x/", "");
    feed.AddItem(MakeItem("a"));
    feed.AddItem(MakeItem("b"));
    current = feed.ItemPtr(1);
  }
  EXPECT_EQ(current->Feed, nullptr);
  std::vector<int> notified;
  current->OnChange = [&notified](int Index, TFeedItem&) { notified.push_back(Index); };
  current->SetRead(true);
  EXPECT_TRUE(current->IsRead);
  EXPECT_EQ(notified, std::vector<int>{-1});
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(FeedModel, ItemChangedReportsTheItemsPosition) {
  TFeed feed;
  for (const char* title : {"a", "b", "c"}) feed.AddItem(MakeItem(title));
  int index = -1;
  feed.Items(2).OnChange = [&index](int Index, TFeedItem&) { index = Index; };
  feed.Items(2).Changed();
  EXPECT_EQ(index, 2);
}

struct TTitleCase {
  std::vector<std::pair<std::string, bool>> Backup;
  std::string Title;
  bool Expected;
};

class IsReadByTitle : public ::testing::TestWithParam<TTitleCase> {};

TEST_P(IsReadByTitle, TakesTheFlagOfTheLastNamesake) {
  TFeed feed;
  for (const auto& [title, read] : GetParam().Backup) feed.AddItem(MakeItem(title, read));
  EXPECT_EQ(feed.IsReadByTitle(GetParam().Title), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, IsReadByTitle,
    ::testing::Values(TTitleCase{{{"Daily News", true}}, "DAILY NEWS", true},
                      TTitleCase{{{"Daily News", true}}, "Daily  News", false},
                      TTitleCase{{{"A", true}, {"A", false}}, "A", false},
                      TTitleCase{{{"A", false}, {"a", true}}, "A", true},
                      TTitleCase{{{"", true}, {"x", false}, {"", false}, {"", true}}, "", true},
                      TTitleCase{{{"Caf\xe9", true}}, "CAF\xc9", false},  // only ASCII letters fold
                      TTitleCase{{}, "A", false}));

TEST_F(DataFolderTest, CacheFileNameKeepsLettersAndDigitsOfTheUrl) {
  TFeed slash("", "", "http://example.com/feed/", ""), noSlash("", "", "http://example.com/feed", "");
  EXPECT_EQ(slash.CacheFileName(), InData("httpexamplecomfeed.xml"));
  EXPECT_EQ(slash.CacheFileName(), noSlash.CacheFileName()) << "URLs differing in punctuation share a file";
  EXPECT_EQ(TFeed("", "", "://-/?", "").CacheFileName(), InData(".xml"));
}

TEST_F(DataFolderTest, ACacheFileIsNamedWithoutTheUserAndPasswordAndAnOldOneIsTakenOver) {
  TFeed secret("", "", "http://reader:s3cret@example.com/feed", "");
  EXPECT_EQ(secret.CacheFileName(), InData("httpexamplecomfeed.xml"));
  const std::string old = InData("httpreaders3cretexamplecomfeed.xml");
  test::WriteFile(old, "<rss><channel><item><title>Kept</title></item></channel></rss>");
  test::WriteFile(old + ".bak", "<rss><channel/></rss>");
  secret.LoadCache();
  EXPECT_EQ(secret.ItemCount(), 1);
  EXPECT_FALSE(FileExists(old));
  EXPECT_FALSE(FileExists(old + ".bak"));
  EXPECT_TRUE(FileExists(secret.CacheFileName()));
}

TEST(FeedAddress, OnlyWebAddressesOfABoundedLengthWithoutControlCharactersAreTaken) {
  const struct {
    std::string Url;
    bool Taken;
  } cases[] = {
      {"http://example.com/feed", true},
      {"HTTPS://example.com:8443/feed?x=1", true},
      {"http://user:pass@example.com/", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:text/xml,<rss/>", false},
      {"feed://example.com/rss", false},
      {"http://", false},
      {"http:///path", false},
      {"http://example.com/a\nb", false},
      {"http://example.com/\x7f", false},
      {"http://example.com/" + std::string(kMaxFeedAddressBytes, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(FeedAddressProblem(c.Url).empty(), c.Taken) << c.Url;
  EXPECT_EQ(AddressWithoutCredentials("https://u:p@h.example/x@y"), "https://h.example/x@y");
  EXPECT_EQ(AddressWithoutPassword("Feed at http://u:p@h.example/"), "Feed at http://u:***@h.example/");
}

TEST(FeedAddress, TwoAddressesAreOneSubscriptionWhenTheyFetchTheSameDocument) {
  const struct {
    const char* A;
    const char* B;
    bool Same;
  } cases[] = {
      {"http://example.com/feed", "http://example.com/feed", true},
      {"HTTP://Example.COM/feed", "http://example.com/feed", true},
      {"http://example.com:80/feed", "http://example.com/feed", true},
      {"https://example.com:443/feed", "https://example.com/feed", true},
      {"http://example.com:/feed", "http://example.com/feed", true},
      {"http://example.com", "http://example.com/", true},
      {"http://example.com?a=1", "http://example.com/?a=1", true},
      {"http://user:pass@example.com/feed", "http://example.com/feed", true},
      {"http://user:pass@example.com/feed", "http://other:word@EXAMPLE.com:80/feed", true},
      {"http://example.com/feed#top", "http://example.com/feed", true},
      {"http://example.com/caf%c3%a9", "http://example.com/caf%C3%A9", true},
      {"http://[::1]:80/feed", "http://[::1]/feed", true},
      // What the server may tell apart stays apart.
      {"http://example.com/Feed", "http://example.com/feed", false},
      {"http://example.com/feed?A=1", "http://example.com/feed?a=1", false},
      {"http://example.com/feed/", "http://example.com/feed", false},
      {"https://example.com/feed", "http://example.com/feed", false},
      {"http://example.com:8080/feed", "http://example.com/feed", false},
      {"https://example.com:80/feed", "https://example.com/feed", false},
      {"http://example.com:443/feed", "http://example.com/feed", false},
      {"http://[::1]:8080/feed", "http://[::1]/feed", false},
      {"http://www.example.com/feed", "http://example.com/feed", false},
      {"http://example.com/a%2Fb", "http://example.com/a/b", false},
      {"not an address", "Not an address", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameFeedAddress(c.A, c.B), c.Same) << c.A << " / " << c.B;
    EXPECT_EQ(SameFeedAddress(c.B, c.A), c.Same) << c.B << " / " << c.A;
  }
}

TEST(FeedAddress, TheListFindsTheFirstFeedOfAnAddressAndNeverAHeading) {
  TFeedList list;
  list.Add(std::make_shared<TFeed>("Group", "", "", ""));
  list.Add(std::make_shared<TFeed>("A", "", "http://a.example/rss", ""));
  list.Add(std::make_shared<TFeed>("A again", "", "http://A.example:80/rss", ""));
  EXPECT_EQ(list.IndexOfAddress("HTTP://a.example/rss#x"), 1);
  EXPECT_EQ(list.IndexOfAddress("http://b.example/rss"), -1);
  EXPECT_EQ(list.IndexOfAddress(""), -1);
}

TEST_F(DataFolderTest, ACacheFileNameTooLongForTheFileSystemIsShortenedAndStillUsable) {
  const std::string base = "http://example.com/";  // 16 letters and digits
  const std::string fits = base + std::string(240 - 16, 'a');
  EXPECT_EQ(TFeed("", "", fits, "").CacheFileName(), InData(AlphaNumOnly(fits) + ".xml"));

  const std::string longer = base + std::string(400, 'a');
  const std::string name = TFeed("", "", longer, "").CacheFileName().substr(DataFolder().size());
  EXPECT_EQ(name.substr(0, 200), AlphaNumOnly(longer).substr(0, 200));
  EXPECT_EQ(name[200], '-');
  EXPECT_EQ(name.size(), 200 + 1 + 16 + 4u);
  EXPECT_TRUE(name.ends_with(".xml"));
  EXPECT_EQ(TFeed("", "", longer, "").CacheFileName(), TFeed("", "", longer, "").CacheFileName());
  EXPECT_NE(TFeed("", "", longer + "/", "").CacheFileName(), TFeed("", "", longer, "").CacheFileName())
      << "the hash is of the whole address";
  EXPECT_NE(TFeed("", "", longer + "b", "").CacheFileName(), TFeed("", "", longer, "").CacheFileName());

  // The longest names of both kinds can be saved, backed up and written atomically.
  for (const std::string& url : {fits, longer}) {
    TFeed feed("Long", "", url, "");
    feed.AddItem(std::make_shared<TFeedItem>());
    feed.SaveCache();
    ASSERT_EQ(std::rename(feed.CacheFileName().c_str(), (feed.CacheFileName() + ".bak").c_str()), 0) << url;
    feed.SaveCache();
    feed.ApplyDownload();
    EXPECT_EQ(feed.ItemCount(), 1) << url;
    EXPECT_FALSE(FileExists(feed.CacheFileName() + ".bak")) << url;
  }
}

TEST(DataFolder, GainsATrailingSlashOnlyWhenMissing) {
  SetDataFolder("/tmp/x");
  EXPECT_EQ(DataFolder(), "/tmp/x/");
  SetDataFolder("/tmp/y/");
  EXPECT_EQ(DataFolder(), "/tmp/y/");
  SetDataFolder("");
  EXPECT_EQ(DataFolder(), "") << "an empty folder must not turn into the root folder";
}

TEST_F(DataFolderTest, SetReadNotifiesItemThenFeedThenWritesCacheAndSubscriptionFile) {
  TFeedList list;
  auto feed = MakeFeed("f", "http://f.example/rss", 7);
  list.Add(MakeFeed("first", "http://first.example/"));
  list.Add(feed);
  feed->AddItem(MakeItem("a"));
  feed->AddItem(MakeItem("b"));
  std::string cache = feed->CacheFileName(), opml = InData("default.opml");
  std::vector<std::string> events;
  auto filesWritten = [&] { return std::to_string(FileExists(cache)) + std::to_string(FileExists(opml)); };
  feed->Items(1).OnChange = [&](int Index, TFeedItem& Item) {
    events.push_back("item " + std::to_string(Index) + " read=" + std::to_string(Item.IsRead) +
                     " files=" + filesWritten() + " unread=" + std::to_string(feed->UnreadCount));
  };
  feed->OnChange = [&](int Index, TFeed& Feed) {
    events.push_back("feed " + std::to_string(Index) + " unread=" + std::to_string(Feed.UnreadCount) +
                     " files=" + filesWritten());
  };
  feed->Items(1).SetRead(true);
  EXPECT_EQ(events,
            (std::vector<std::string>{"item 1 read=1 files=00 unread=7", "feed 1 unread=1 files=00"}));
  EXPECT_NE(test::ReadFile(cache).find("<item isRead=\"true\">"), std::string::npos);
  EXPECT_NE(test::ReadFile(opml).find("unreadCount=\"1\""), std::string::npos)
      << "the subscription file carries the new count";
}

TEST_F(DataFolderTest, CatchUpOfAFeedNeverShownWithoutCacheWritesChannelLinesOnly) {
  TFeedList list;
  auto feed = MakeFeed("never", "http://never.example/", 4);
  list.Add(feed);
  int feedCalls = 0;
  feed->OnChange = [&](int, TFeed& Feed) {
    ++feedCalls;
    EXPECT_EQ(Feed.UnreadCount, 0);
  };
  feed->CatchUp();
  EXPECT_EQ(feedCalls, 1);
  EXPECT_EQ(feed->ItemCount(), -1);
  std::string text = test::ReadFile(feed->CacheFileName());
  EXPECT_EQ(text.find("<item"), std::string::npos);
  EXPECT_FALSE(FileExists(InData("default.opml")))
      << "catch-up leaves the subscription file to the next save";
}

}  // namespace
}  // namespace skimbrook
