// The download window itself: its shape, its rows and statuses, the tab strip, and the row
// being worked on kept in view. The network is scripted.
#include "download/fDownload.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextDocument>
#include <QTreeWidget>

#include "download/DownloadTestSupport.h"
#include "tools/TestSupport.h"

namespace skimbrook {
namespace {

using test::Rss;

class DownloadWindowTest : public ::testing::Test {
 protected:
  DownloadWindowTest() {
    SetDataFolder(dir.Path());
    auto owned = std::make_unique<test::TScriptedClient>();
    client = owned.get();
    window = std::make_unique<TfmDownload>(std::nullopt, &mainWindow, std::move(owned));
  }

  std::shared_ptr<TFeed> Queue(const std::string& Title, const std::string& XmlUrl) {
    auto feed = std::make_shared<TFeed>(Title, "", XmlUrl, "");
    list.Add(feed);
    window->QueueFeed(feed);
    return feed;
  }
  QString Cell(int Row, int Column) const { return window->ListView->topLevelItem(Row)->text(Column); }

  test::TTempDir dir;
  test::TScopedCurrentDir cwd{dir.Path()};
  TFeedList list;
  QWidget mainWindow;
  test::TScriptedClient* client;
  std::unique_ptr<TfmDownload> window;
};

TEST_F(DownloadWindowTest, IsAToolWindowWithoutCloseBoxCentredOnTheMainWindow) {
  mainWindow.setGeometry(100, 120, 800, 600);
  window =
      std::make_unique<TfmDownload>(std::nullopt, &mainWindow, std::make_unique<test::TScriptedClient>());

  EXPECT_EQ(window->windowTitle(), "Download");
  EXPECT_EQ(window->size(), QSize(432 + 150, 270)) << "the reason column in view beside the others";
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::CustomizeWindowHint));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->geometry().center(), mainWindow.frameGeometry().center());

  window->show();
  QCloseEvent close;
  QApplication::sendEvent(window.get(), &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_TRUE(window->isVisible());
}

TEST_F(DownloadWindowTest, ListsTheQueuedFeedsInAReadOnlyReportWithFourColumns) {
  Queue("News", "http://a.example/rss");
  Queue("Caf\xE9 \xC3\xA9t\xC3\xA9", "http://b.example/atom");  // Windows-1252 and UTF-8

  auto* list = window->ListView;
  auto* header = list->headerItem();
  EXPECT_EQ(header->text(0), "Feed Title");
  EXPECT_EQ(header->text(1), "XML URL");
  EXPECT_EQ(header->text(2), "Status");
  EXPECT_EQ(header->text(3), "Reason");
  EXPECT_EQ(list->columnWidth(0), 150);
  EXPECT_EQ(list->columnWidth(1), 150);
  EXPECT_EQ(list->columnWidth(2), 100);
  EXPECT_EQ(list->columnWidth(3), 150);
  EXPECT_FALSE(list->header()->sectionsClickable());
  EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);

  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(Cell(0, 0), "News");
  EXPECT_EQ(Cell(0, 1), "http://a.example/rss");
  EXPECT_EQ(Cell(0, 2), "");
  EXPECT_EQ(Cell(1, 0), QString::fromUtf8("Caf\u00e9 \u00e9t\u00e9"));
}

TEST_F(DownloadWindowTest, AFeedNamedByItsAddressShowsNoPasswordAndAReasonStaysText) {
  const std::string secret = "http://reader:s3cret@a.example/rss";
  Queue(secret, secret);
  EXPECT_EQ(Cell(0, 0), "http://reader:***@a.example/rss");
  EXPECT_EQ(Cell(0, 1), "http://reader:***@a.example/rss");
  client->Answers[secret] = []() -> std::string { throw THttpFailure("<font size=40>Huge</font>"); };
  window->RunQueue();
  QTextDocument tooltip;
  tooltip.setHtml(window->ListView->topLevelItem(0)->toolTip(2));
  EXPECT_TRUE(tooltip.toPlainText().contains("<font size=40>Huge</font>"))
      << tooltip.toPlainText().toStdString();
}

TEST_F(DownloadWindowTest, ShowsEachRowsStatusAndTheLog) {
  auto good = Queue("Good", "http://a.example/rss");
  Queue("Bad", "http://b.example/rss");
  client->Answers[good->XmlUrl] = [&] {
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Cell(0, 2), "downloading...");
    EXPECT_EQ(Cell(1, 2), "");
    return Rss({"One"});
  };

  window->RunQueue();

  EXPECT_EQ(Cell(0, 2), "done");
  EXPECT_EQ(Cell(0, 3), "");
  EXPECT_EQ(Cell(1, 2), "error");
  EXPECT_EQ(Cell(1, 3), "404 Not Found");
  QStringList lines = window->Memo->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 6);
  EXPECT_TRUE(lines[0].endsWith("   Downloading http://a.example/rss"));
  EXPECT_TRUE(lines[1].endsWith("   Status: Connected."));
  EXPECT_TRUE(lines[2].endsWith("   Progress: " + QString::number(Rss({"One"}).size())));
  EXPECT_TRUE(lines[3].endsWith("   Downloading http://b.example/rss"));
  EXPECT_TRUE(lines[5].endsWith("   Failed: 404 Not Found (HTTP status 404)")) << lines[5].toStdString();
}

// A client that holds every transfer until the test ends it.
class THoldingClient : public HttpClient {
 public:
  THttpResponse Fetch(const THttpRequest&) override { throw std::logic_error("not used by the run"); }
  void SetProxy(const THttpProxy&) override {}
  void Abort() override {}
  int MaxSimultaneous() const override { return 16; }
  void Start(const THttpRequest& Request, THttpTransferEvents Events) override {
    Held.push_back({Request.Url, std::move(Events)});
  }
  // Ends the oldest transfer held with Outcome.
  void EndFirst(THttpOutcome Outcome) {
    auto held = std::move(Held.front());
    Held.erase(Held.begin());
    held.second.Done(std::move(Outcome));
  }
  std::vector<std::pair<std::string, THttpTransferEvents>> Held;
};

TEST_F(DownloadWindowTest, ARowReadsEmptyUntilItsTransferStartsAndAFailureShowsItsReason) {
  auto owned = std::make_unique<THoldingClient>();
  THoldingClient& holding = *owned;
  window = std::make_unique<TfmDownload>(std::nullopt, &mainWindow, std::move(owned));
  TRunOptions options;
  options.Simultaneous = 6;
  window->SetOptions(options);
  // Three feeds of one host (two transfers at most) and one of another.
  for (const char* url :
       {"http://a.example/1", "http://a.example/2", "http://a.example/3", "http://b.example/1"})
    Queue(url, url);
  window->Start();

  EXPECT_EQ(holding.Held.size(), 3u);
  EXPECT_EQ(Cell(0, 2), "downloading...");
  EXPECT_EQ(Cell(1, 2), "downloading...");
  EXPECT_EQ(Cell(2, 2), "") << "waits for a transfer to its host";
  EXPECT_EQ(Cell(3, 2), "downloading...");

  holding.EndFirst({std::nullopt, "cannot connect"});
  EXPECT_EQ(Cell(0, 2), "error");
  EXPECT_EQ(Cell(0, 3), "cannot connect");
  EXPECT_EQ(Cell(2, 2), "downloading...");
  while (!holding.Held.empty())
    holding.EndFirst({THttpResponse{503, "HTTP/1.1 503 Service Unavailable", {}, "", ""}, ""});
  EXPECT_FALSE(window->Running());
  for (int row = 1; row < 4; ++row) EXPECT_EQ(Cell(row, 3), "503 Service Unavailable") << row;
  const QString log = window->Memo->toPlainText();
  EXPECT_TRUE(log.contains("   Failed: cannot connect (no HTTP status)\n")) << log.toStdString();
  EXPECT_EQ(log.count("   Failed: 503 Service Unavailable (HTTP status 503)"), 3);
}

TEST_F(DownloadWindowTest, TheTabsSwitchBetweenTasksAndLog) {
  window->show();
  ASSERT_EQ(window->TabSet->count(), 2);
  EXPECT_EQ(window->TabSet->tabText(0), "Tasks");
  EXPECT_EQ(window->TabSet->tabText(1), "Log");
  EXPECT_EQ(window->TabSet->currentIndex(), 0);
  EXPECT_TRUE(window->ListView->isVisible());
  EXPECT_FALSE(window->Memo->isVisible());
  EXPECT_TRUE(window->Memo->isReadOnly());
  EXPECT_EQ(window->Memo->lineWrapMode(), QPlainTextEdit::NoWrap);

  window->TabSet->setCurrentIndex(1);
  EXPECT_FALSE(window->ListView->isVisible());
  EXPECT_TRUE(window->Memo->isVisible());
  EXPECT_EQ(window->Memo->geometry(), window->ListView->geometry());

  window->TabSet->setCurrentIndex(0);
  EXPECT_TRUE(window->ListView->isVisible());
  EXPECT_FALSE(window->Memo->isVisible());
}

TEST_F(DownloadWindowTest, KeepsTheRowBeingWorkedOnSelectedAndInView) {
  const int rows = 40;
  int checked = 0;
  for (int row = 0; row < rows; ++row) {
    auto feed = Queue("Feed " + std::to_string(row), "http://example.com/" + std::to_string(row));
    client->Answers[feed->XmlUrl] = [this, row, &checked] {
      QTreeWidgetItem* item = window->ListView->topLevelItem(row);
      QRect visible = window->ListView->viewport()->rect();
      QRect rect = window->ListView->visualItemRect(item);
      EXPECT_TRUE(item->isSelected()) << row;
      EXPECT_TRUE(visible.contains(rect)) << row << " row " << rect.top() << " list " << visible.height();
      ++checked;
      return std::string();
    };
  }
  window->RunQueue();
  EXPECT_EQ(checked, rows);
  EXPECT_GT(window->ListView->verticalScrollBar()->value(), 0);
}

TEST_F(DownloadWindowTest, AbortMarksTheRowInProgressAndTheRowsNotYetStartedStopped) {
  auto first = Queue("First", "http://a.example/rss");
  Queue("Second", "http://b.example/rss");
  client->Answers[first->XmlUrl] = [&]() -> std::string {
    window->Abort();
    throw std::runtime_error("Aborted");
  };
  window->RunQueue();
  EXPECT_EQ(Cell(0, 2), "stopped");
  EXPECT_EQ(Cell(1, 2), "stopped");
  EXPECT_EQ(client->Aborts, 1);
}

}  // namespace
}  // namespace skimbrook
