// The feed list pane on its own, under a host that records what the pane asks of it: the
// requests (signals) that the item pane and the download runs depend on.
#include <QListWidget>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTextDocument>
#include <map>
#include <stdexcept>

#include "MainWindowFixture.h"
#include "base/uFiles.h"
#include "display/uDisplayText.h"
#include "ui/panes/uFeedListBox.h"
#include "ui/window/uItemStoreLink.h"
#include "ui/window/uPaneHost.h"

namespace skimbrook::test {

namespace {

class TRecordingHost : public TPaneHost {
 public:
  explicit TRecordingHost(const std::string& StatePath) : state(StatePath) {}

  TSettings& Settings() override { throw std::logic_error("the pane needs no settings here"); }
  TFeedList& FeedList() override { return list; }
  TFetchState& FetchState() override { return state; }
  TPrompts& Prompts() override { return prompts; }
  // Never opened: the pane's steps on the store do nothing.
  TItemStoreLink& ItemStore() override { return itemStore; }
  const std::string& EncodingOf(const TFeed& Feed) const override {
    const TFetchRecord* record = state.Find(Feed.XmlUrl);
    return record ? record->Encoding : noEncoding;
  }
  const std::shared_ptr<TFeed>& CurrentFeed() const override { return pane->CurrentFeed(); }
  const std::shared_ptr<TFeedItem>& CurrentItem() const override { return noItem; }
  QUrl CurrentItemBaseUrl() const override { return {}; }
  bool IsDownloading() const override { return downloading; }
  bool IsShutDown() const override { return false; }
  bool InBrowserMode() const override { return false; }
  void ShowStatus(const QString& Text) override { requests << "status " + Text; }
  void NoteStatus(const QString& Text) override { requests << "note " + Text; }
  // Records what the pane's signals ask of the window and the item pane.
  void Listen(TFeedListPane& Pane) {
    pane = &Pane;
    QObject::connect(&Pane, &TFeedListPane::CurrentFeedChanged, [this] { requests << "refill"; });
    QObject::connect(&Pane, &TFeedListPane::CountsChanged, [this] { ++trayHints; });
    QObject::connect(&Pane, &TFeedListPane::ItemsToBeReplaced, [this] {
      // The item pane unhooks the items of the feed that is current when it is asked.
      requests << QString::fromStdString("release " + (CurrentFeed() ? CurrentFeed()->Title : "none"));
    });
    QObject::connect(&Pane, &TFeedListPane::DownloadCurrentFeedWanted,
                     [this] { requests << QString::fromStdString("download " + CurrentFeed()->Title); });
  }

  TFeedList list;
  TFetchState state;
  TScriptedPrompts prompts;
  TFeedListPane* pane = nullptr;
  QStringList requests;
  int trayHints = 0;
  bool downloading = false;
  std::string noEncoding;
  std::shared_ptr<TFeedItem> noItem;
  TItemStoreLink itemStore{*this};
};

class FeedListPane : public ::testing::Test {
 protected:
  FeedListPane() {
    SetDataFolder(data.Path());
    TFeedList saved;
    for (const char* title : {"News", "Sport", "Weather"})
      saved.Add(std::make_shared<TFeed>(title, "", std::string("http://example.org/") + title, ""));
    saved.SaveDefault();
    host.Listen(pane);
    pane.Connect();
    pane.LoadFeedList();
    host.requests.clear();
  }
  ~FeedListPane() override { SetDataFolder(""); }

  QStringList Rows() {
    QStringList rows;
    for (int i = 0; i < List().count(); ++i) rows << Row(i).data().toString();
    return rows;
  }

  TFeedListBox& List() { return *MainWindowAccess::ListOf(pane); }
  QModelIndex Row(int Index) { return List().model()->index(Index, 0); }

  TTempDir data;
  TRecordingHost host{data.File("fetch-state.json")};
  QMainWindow window;
  // Pages that Add Feed's look at a typed address finds, by address.
  std::map<std::string, std::string> pages;
  // What Feed Info answers.
  TFeedInfoAnswer feedInfo;
  TFeedListPane pane{host,
                     window,
                     &window,
                     {[this](const TFeed&, const TFetchRecord*, QWidget*, bool) { return feedInfo; },
                      [this](const std::string& Url) -> std::optional<TFetchedPage> {
                        if (pages.count(Url) == 0) return std::nullopt;
                        return TFetchedPage{pages[Url], "text/html", Url};
                      }}};
};

TEST_F(FeedListPane, AReloadReleasesTheItemListWhileTheOldEntryIsStillCurrent) {
  ASSERT_EQ(pane.CurrentFeed()->Title, "News");
  const std::shared_ptr<TFeed> before = pane.CurrentFeed();
  pane.LoadFeedList();
  EXPECT_EQ(host.requests, QStringList({"release News"}));
  EXPECT_NE(pane.CurrentFeed(), before) << "the reload's entries replace the old ones";
  EXPECT_EQ(pane.CurrentFeed()->Title, "News");
  EXPECT_EQ(Rows(), QStringList({"0 News", "0 Sport", "0 Weather"}));
  EXPECT_GT(host.trayHints, 0) << "every row drawn asks for the tray hint";
}

TEST_F(FeedListPane, ASelectedRowBecomesCurrentUnhooksTheOldItemsAndPostsARefill) {
  TFeed& news = *pane.CurrentFeed();
  news.AddItem(std::make_shared<TFeedItem>());
  news.Items(0).OnChange = [](int, TFeedItem&) {};
  List().setCurrentRow(2);
  EXPECT_EQ(pane.CurrentFeed()->Title, "Weather");
  EXPECT_FALSE(news.Items(0).OnChange) << "the old feed's items no longer reach the item list";
  EXPECT_EQ(host.requests, QStringList({"refill"}));
}

TEST_F(FeedListPane, AnAddedFeedIsDownloadedThroughTheHostOnlyWhenTheUserSaysSo) {
  host.prompts.Answer(false);
  pane.AddFeed("http://example.org/first");
  host.prompts.Answer(true);
  pane.AddFeed("http://example.org/second");
  EXPECT_EQ(host.requests, QStringList({"refill", "refill", "download http://example.org/second"}));
  EXPECT_EQ(pane.SelectedRow(), 4);
  EXPECT_EQ(host.list.Count(), 5);
}

TEST_F(FeedListPane, AnAddressAlreadySubscribedSelectsItsEntryInsteadOfAddingIt) {
  const struct {
    std::string Asked;
    int Row;
  } cases[] = {
      {"http://example.org/Sport", 1},
      {"  HTTP://EXAMPLE.org:80/Weather  ", 2},
      {"feed://example.org/News", 0},
      {"feed:https://example.org/Sport", -1},  // another scheme: another subscription
      {"http://reader:secret@example.org/Weather", 2},
      {"http://example.org/Weather#latest", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Asked);
    host.requests.clear();
    host.prompts.Clear();
    List().setCurrentRow(c.Row < 0 ? 0 : (c.Row + 1) % 3);
    host.requests.clear();
    if (c.Row < 0) {
      host.prompts.Answer(false);  // download now?
      pane.AddFeed(c.Asked);
      EXPECT_EQ(host.list.Count(), 4);
      host.prompts.Answer(true);  // remove it again
      pane.miFileRemoveFeedClick();
      continue;
    }
    pane.AddFeed(c.Asked);
    EXPECT_EQ(host.list.Count(), 3);
    EXPECT_EQ(pane.SelectedRow(), c.Row);
    EXPECT_EQ(pane.CurrentFeed(), host.list.Feeds(c.Row));
    EXPECT_TRUE(host.prompts.Asked().empty()) << "no offer to download";
    EXPECT_EQ(host.requests,
              QStringList({"refill", "note Already subscribed: " +
                                         QString::fromStdString(host.list.Feeds(c.Row)->Title)}));
  }
}

TEST_F(FeedListPane, TheCurrentFeedAskedForAgainKeepsItsItemList) {
  List().setCurrentRow(1);
  host.requests.clear();
  pane.AddFeed("http://example.org/Sport");
  EXPECT_EQ(host.requests, QStringList({"note Already subscribed: Sport"})) << "no refill";
  EXPECT_EQ(pane.SelectedRow(), 1);
}

TEST_F(FeedListPane, AddFeedSelectsAFeedAlreadySubscribedWhetherTypedOrFoundOnAPage) {
  host.prompts.Answer("http://EXAMPLE.org/Sport");
  pane.miFileAddFeedClick();
  EXPECT_EQ(pane.SelectedRow(), 1);
  EXPECT_EQ(host.prompts.Pending(), 0);
  EXPECT_EQ(host.prompts.Asked().size(), 1u) << "only the address was asked for";

  pages["http://example.org/"] =
      "<html><head><link rel=\"alternate\" type=\"application/rss+xml\" title=\"Weather\" "
      "href=\"/Weather\"></head></html>";
  host.prompts.Clear();
  host.prompts.Answer("http://example.org/");
  host.prompts.Answer(true);  // subscribe to Weather at ...?
  pane.miFileAddFeedClick();
  EXPECT_EQ(host.list.Count(), 3);
  EXPECT_EQ(pane.SelectedRow(), 2);
  EXPECT_EQ(host.prompts.Asked().size(), 2u) << "no offer to download";
}

TEST_F(FeedListPane, NoGroupIsAddedWhileTheHostDownloads) {
  host.downloading = true;
  pane.miFileAddGroupClick();
  EXPECT_EQ(host.prompts.AskedTitles(), QStringList({"Information"}));
  EXPECT_EQ(host.list.Count(), 3);
  EXPECT_TRUE(host.requests.isEmpty()) << "nothing was reloaded or released";
}

TEST_F(FeedListPane, ADroppedRowMovesItsEntryInTheListAndTheSavedFile) {
  List().setCurrentRow(0);
  pane.lbFeedListDragDrop(QPoint(-1, -1));
  EXPECT_EQ(Rows(), QStringList({"0 Sport", "0 Weather", "0 News"}));
  TFeedList saved;
  saved.LoadDefault();
  ASSERT_EQ(saved.Count(), 3);
  EXPECT_EQ(saved.Feeds(2)->Title, "News");
  EXPECT_EQ(pane.SelectedRow(), 2);
}

TEST_F(FeedListPane, AnAddressThatIsNoWebAddressIsRefusedWithItsReasonAndNothingIsAdded) {
  const std::string refused[] = {"javascript:alert(1)",
                                 "file:///etc/passwd",
                                 "data:text/xml,<rss/>",
                                 "http://example.org/a\nb",
                                 "http://example.org/\x01",
                                 "feed:file:///etc/passwd",
                                 "http://" + std::string(1 << 20, 'a')};
  for (const std::string& asked : refused) EXPECT_THROW(pane.AddFeed(asked), std::runtime_error) << asked;
  EXPECT_EQ(host.list.Count(), 3);
  pane.AddFeed("feed://example.org/rss");
  EXPECT_EQ(host.list.Feeds(3)->XmlUrl, "http://example.org/rss");
  host.list.SaveDefault();
  TFeedList saved;
  saved.LoadDefault();
  EXPECT_TRUE(saved.LastParseError().empty());
  EXPECT_EQ(saved.Count(), 4);
}

TEST_F(FeedListPane, TextFromAFeedOrAServerShowsAsTextAndAPasswordAsStars) {
  TFeed& news = *host.list.Feeds(0);
  news.Title =
      "<b>Big</b> Safe \xE2\x80\xAE"
      "gpj.exe";
  host.state.For(news.XmlUrl).LastFailure = "500 <img src='file:///etc/passwd'>";
  news.Changed();
  EXPECT_EQ(Row(0).data().toString(), QStringLiteral("0 <b>Big</b> Safe gpj.exe"));
  QTextDocument tooltip;
  tooltip.setHtml(Row(0).data(Qt::ToolTipRole).toString());
  EXPECT_TRUE(tooltip.toPlainText().startsWith(
      QStringLiteral("Last download failed: 500 <img src='file:///etc/passwd'>")))
      << tooltip.toPlainText().toStdString();

  host.prompts.Answer(false);
  pane.miFileRemoveFeedClick();
  ASSERT_EQ(host.prompts.Asked().size(), 1u);
  EXPECT_EQ(host.prompts.Asked()[0].Text,
            QStringLiteral("Are you sure you want to delete \"<b>Big</b> Safe gpj.exe\"?"));

  host.prompts.Answer(false);
  pane.AddFeed("http://reader:s3cret@example.org/private");
  EXPECT_EQ(Row(3).data().toString(), QStringLiteral("0 http://reader:***@example.org/private"));
  EXPECT_EQ(host.list.Feeds(3)->Title, "http://reader:***@example.org/private")
      << "nor is it stored as its name";
}

// ---------------------------------------------------------------------------------------
// Feed Info's edit

struct TEditCase {
  const char* Name;
  const char* Title;    // typed title; none: unchanged
  const char* Address;  // typed address (as the dialog hands it over); none: unchanged
  bool Downloading;
  // What follows.
  const char* XmlUrl;
  const char* ShownTitle;
  bool UserTitle;
  QStringList Requests;
  QStringList Prompts;
};

class FeedInfoEdit : public FeedListPane, public ::testing::WithParamInterface<TEditCase> {};

TEST_P(FeedInfoEdit, MovesTheCacheFileReadFlagsAndFetchStateOrRenames) {
  const TEditCase& c = GetParam();
  const std::string old = "http://example.org/News";
  TFeed& news = *host.list.Feeds(0);
  for (const char* title : {"Read", "Unread"}) {
    auto item = std::make_shared<TFeedItem>();
    item->Title = title;
    item->IsRead = std::string(title) == "Read";
    news.AddItem(item);
  }
  news.SaveCache();
  TFetchRecord& record = host.state.For(old);
  record.ETag = "\"v1\"";
  record.LastModified = "Mon, 01 Jan 2024 00:00:00 GMT";
  record.LastSuccess = 1'700'000'000;
  record.WaitUntil = 1'900'000'000;
  record.Encoding = "windows-1251";
  const std::string encoding = record.Encoding;
  const std::shared_ptr<TFeed> current = pane.CurrentFeed();
  host.downloading = c.Downloading;
  host.requests.clear();
  feedInfo = TFeedInfoAnswer(TFeedInfoAnswer::kEdited);
  if (c.Title) feedInfo.TitleChanged = true, feedInfo.Title = QString::fromUtf8(c.Title);
  if (c.Address) feedInfo.AddressChanged = true, feedInfo.XmlUrl = c.Address;

  pane.miFileFeedInfoClick();

  EXPECT_EQ(news.XmlUrl, c.XmlUrl);
  EXPECT_EQ(ToDisplayTitle(news.Title, encoding), QString::fromUtf8(c.ShownTitle));
  EXPECT_EQ(news.UserTitle, c.UserTitle);
  EXPECT_EQ(host.requests.filter(QRegularExpression("^(download|refill)")), c.Requests);
  EXPECT_EQ(host.prompts.AskedTitles(), c.Prompts);
  // The saved list and the fetch state file say the same as the list in memory.
  TFeedList saved;
  saved.LoadDefault();
  EXPECT_EQ(saved.Feeds(0)->XmlUrl, c.XmlUrl);
  EXPECT_EQ(saved.Feeds(0)->Title, news.Title);
  EXPECT_EQ(saved.Feeds(0)->UserTitle, c.UserTitle);
  const bool moved = c.XmlUrl != old;
  EXPECT_NE(host.state.Find(c.XmlUrl), nullptr) << "the record follows the feed";
  if (moved) {
    TFetchState state(host.state.Path());
    state.Load();
    ASSERT_NE(state.Find(c.XmlUrl), nullptr) << "the moved record is saved";
    EXPECT_EQ(state.Find(old), nullptr);
    const TFetchRecord& after = *state.Find(c.XmlUrl);
    EXPECT_EQ(after.LastSuccess, 1'700'000'000);
    EXPECT_EQ(after.Encoding, "windows-1251");
    EXPECT_TRUE(after.ETag.empty() && after.LastModified.empty()) << "another address's validators";
    EXPECT_EQ(after.WaitUntil, 0);
  }
  // The cache file, with its read flags, is found under the feed's address.
  EXPECT_EQ(FileExists(TFeed("", "", old, "").CacheFileName()), !moved);
  TFeed reread("", "", c.XmlUrl, "");
  reread.LoadCache();
  ASSERT_EQ(reread.ItemCount(), 2);
  EXPECT_TRUE(reread.Items(0).IsRead);
  EXPECT_FALSE(reread.Items(1).IsRead);
  EXPECT_EQ(pane.CurrentFeed(), current);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeedInfoEdit,
    ::testing::Values(
        TEditCase{"NewAddress",
                  nullptr,
                  "https://example.org/news.xml",
                  false,
                  "https://example.org/news.xml",
                  "News",
                  false,
                  {"download News"},
                  {}},
        TEditCase{"NewAddressAndTitle",
                  "Новости",
                  "https://example.org/news.xml",
                  false,
                  "https://example.org/news.xml",
                  "Новости",
                  true,
                  {"download &#1053;&#1086;&#1074;&#1086;&#1089;&#1090;&#1080;"},
                  {}},
        TEditCase{
            "TitleOnly", "Mine", nullptr, false, "http://example.org/News", "Mine", true, {"refill"}, {}},
        TEditCase{"EmptiedTitleGoesBackToTheFeed",
                  "",
                  nullptr,
                  false,
                  "http://example.org/News",
                  "http://example.org/News",
                  false,
                  {"refill"},
                  {}},
        TEditCase{"NoMoveDuringADownload",
                  "Mine",
                  "https://example.org/news.xml",
                  true,
                  "http://example.org/News",
                  "Mine",
                  true,
                  {"refill"},
                  {"Information"}},
        TEditCase{"NoMoveToAnotherEntrysAddress",
                  nullptr,
                  "http://example.org/Sport",
                  false,
                  "http://example.org/News",
                  "News",
                  false,
                  {},
                  {"Feed Info"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(FeedListPane, AHeadingIsRenamedAndTheListSaved) {
  auto heading = std::make_shared<TFeed>("Old", "", "", "");
  pane.InsertFeedRow(1, heading);
  List().setCurrentRow(1);
  feedInfo = TFeedInfoAnswer(TFeedInfoAnswer::kEdited);
  feedInfo.TitleChanged = true;
  feedInfo.Title = QStringLiteral("Caf\u00e9");
  pane.miFileFeedInfoClick();
  EXPECT_EQ(heading->Title, "Caf\xc3\xa9");
  EXPECT_FALSE(heading->UserTitle);
  EXPECT_EQ(Rows().at(1), QStringLiteral(". Caf\u00e9"));
  TFeedList saved;
  saved.LoadDefault();
  EXPECT_EQ(saved.Feeds(1)->Title, "Caf\xc3\xa9");
}

}  // namespace

}  // namespace skimbrook::test
