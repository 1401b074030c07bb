#include "ui/fFeedInfo.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DialogTestSupport.h"
#include "download/uFetchState.h"
#include "model/uRSS.h"

namespace skimbrook {
namespace {

using test::WhenFormShows;

struct TShown {
  QString Title, HtmlLink, XmlLink;
  bool ReadOnly = false;
};

TShown ShowAndClose(const TFeed& Feed) {
  TShown Shown;
  WhenFormShows<TfmFeedInfo>([&](TfmFeedInfo& Form) {
    Shown = {Form.ebFeedTitle->text(), Form.ebFeedHtmlLink->text(), Form.ebFeedXmlLink->text(),
             Form.ebFeedTitle->isReadOnly() && Form.ebFeedHtmlLink->isReadOnly() &&
                 Form.ebFeedXmlLink->isReadOnly()};
    Form.btOK->click();
  });
  ShowFeedInfo(Feed, nullptr, nullptr);
  return Shown;
}

TEST(FeedInfo, ShowsTitleAndBothAddressesReadOnly) {
  const TFeed Feed("Caf\xE9 news", "http://cafe.example/", "http://cafe.example/rss.xml", "about");
  const TShown Shown = ShowAndClose(Feed);
  EXPECT_EQ(Shown.Title, QStringLiteral("Caf\u00E9 news"));
  EXPECT_EQ(Shown.HtmlLink, QStringLiteral("http://cafe.example/"));
  EXPECT_EQ(Shown.XmlLink, QStringLiteral("http://cafe.example/rss.xml"));
  EXPECT_TRUE(Shown.ReadOnly);
}

TEST(FeedInfo, ShowsAddressesWithoutTheirPasswordAndAServersReasonAsText) {
  const TFeed Feed("News", "http://u:pw@site.example/", "http://u:pw@site.example/rss", "");
  TFetchRecord record;
  record.LastFailure = "404 <b>Not</b> Found";
  record.MovedTo = "http://u:pw@new.example/rss";
  QString state;
  Qt::TextFormat format = Qt::RichText;
  TShown shown;
  WhenFormShows<TfmFeedInfo>([&](TfmFeedInfo& Form) {
    shown.XmlLink = Form.ebFeedXmlLink->text();
    shown.HtmlLink = Form.ebFeedHtmlLink->text();
    state = Form.lbDownloadState->text();
    format = Form.lbDownloadState->textFormat();
    Form.btOK->click();
  });
  ShowFeedInfo(Feed, &record, nullptr);
  EXPECT_EQ(shown.XmlLink, QStringLiteral("http://u:***@site.example/rss"));
  EXPECT_EQ(shown.HtmlLink, QStringLiteral("http://u:***@site.example/"));
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_TRUE(state.contains(QStringLiteral("404 <b>Not</b> Found")));
  EXPECT_TRUE(state.contains(QStringLiteral("Moved to: http://u:***@new.example/rss")));
  EXPECT_FALSE(state.contains(QStringLiteral("pw@")));
}

TEST(FeedInfo, GroupHeadingShowsItsTitleAndTwoEmptyAddresses) {
  const TFeed Heading("Technology", "", "", "");
  const TShown Shown = ShowAndClose(Heading);
  EXPECT_EQ(Shown.Title, QStringLiteral("Technology"));
  EXPECT_TRUE(Shown.HtmlLink.isEmpty());
  EXPECT_TRUE(Shown.XmlLink.isEmpty());
}

class FeedInfoKey : public ::testing::TestWithParam<Qt::Key> {};

TEST_P(FeedInfoKey, ClosesTheDialogFromTheFocusedEdit) {
  const TFeed Feed("News", "http://a.example/", "http://a.example/feed", "");
  bool FocusInEdit = false;
  WhenFormShows<TfmFeedInfo>([&](TfmFeedInfo& Form) {
    Form.ebFeedXmlLink->setFocus();
    FocusInEdit = Form.focusWidget() == Form.ebFeedXmlLink;
    test::PressKey(Form, GetParam());
  });
  ShowFeedInfo(Feed, nullptr, nullptr);  // returns only once the dialog has closed
  EXPECT_TRUE(FocusInEdit);
}

INSTANTIATE_TEST_SUITE_P(Keys, FeedInfoKey, ::testing::Values(Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape));

}  // namespace
}  // namespace skimbrook
