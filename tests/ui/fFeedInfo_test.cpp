#include "ui/dialogs/fFeedInfo.h"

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

// ---------------------------------------------------------------------------------------
// Edit

struct TInfoEdit {
  const char* Name;
  int Entry;            // of the list below
  const char* Title;    // typed; none: left as shown
  const char* Address;  // typed; none: left as shown
  // The answer; with a problem the form stays open, and Escape then closes it unchanged.
  TFeedInfoAnswer::TAction Action;
  const char* NewTitle;
  const char* NewAddress;
  const char* Problem;
};

class FeedInfoEdit : public ::testing::TestWithParam<TInfoEdit> {};

TEST_P(FeedInfoEdit, TakesATitleAndAnAddressTheListCanHave) {
  const TInfoEdit& c = GetParam();
  TFeedList list;
  list.Add(std::make_shared<TFeed>("News", "http://news.example/", "http://news.example/rss", ""));
  list.Add(std::make_shared<TFeed>("Sport", "", "http://sport.example/rss", ""));
  list.Add(std::make_shared<TFeed>("Group", "", "", ""));
  list.Add(std::make_shared<TFeed>("Private", "", "http://me:pw@private.example/rss", ""));
  bool headingAddressLocked = false;
  QString problem;
  bool stayedOpen = false;
  WhenFormShows<TfmFeedInfo>([&](TfmFeedInfo& Form) {
    Form.btEdit->click();
    headingAddressLocked = Form.ebFeedXmlLink->isReadOnly() && Form.ebFeedHtmlLink->isReadOnly();
    if (c.Title) Form.ebFeedTitle->setText(QString::fromUtf8(c.Title));
    if (c.Address) Form.ebFeedXmlLink->setText(QString::fromUtf8(c.Address));
    test::PressKey(Form, Qt::Key_Return);
    stayedOpen = Form.isVisible();
    if (!stayedOpen) return;
    problem = Form.lbProblem->text();
    test::PressKey(Form, Qt::Key_Escape);
  });
  const TFeedInfoAnswer answer = ShowFeedInfo(*list.Feeds(c.Entry), nullptr, nullptr);
  EXPECT_EQ(stayedOpen, c.Problem != nullptr);
  EXPECT_EQ(problem, QString::fromUtf8(c.Problem ? c.Problem : ""));
  EXPECT_EQ(answer.Action, c.Action);
  EXPECT_EQ(answer.TitleChanged, c.NewTitle != nullptr);
  EXPECT_EQ(answer.Title, QString::fromUtf8(c.NewTitle ? c.NewTitle : ""));
  EXPECT_EQ(answer.AddressChanged, c.NewAddress != nullptr);
  EXPECT_EQ(answer.XmlUrl, c.NewAddress ? c.NewAddress : "");
  EXPECT_EQ(headingAddressLocked, c.Entry == 2) << "only a feed's address can be edited";
}

using A = TFeedInfoAnswer;
INSTANTIATE_TEST_SUITE_P(
    Cases, FeedInfoEdit,
    ::testing::Values(TInfoEdit{"NothingTyped", 0, nullptr, nullptr, A::kClosed, nullptr, nullptr, nullptr},
                      TInfoEdit{"Title", 0, "My news", nullptr, A::kEdited, "My news", nullptr, nullptr},
                      TInfoEdit{"EmptiedTitle", 0, "", nullptr, A::kEdited, "", nullptr, nullptr},
                      TInfoEdit{"Address", 0, nullptr, "  https://news.example/feed ", A::kEdited, nullptr,
                                "https://news.example/feed", nullptr},
                      TInfoEdit{"BrowserForm", 0, nullptr, "feed://news.example/atom", A::kEdited, nullptr,
                                "http://news.example/atom", nullptr},
                      TInfoEdit{"AnotherEntrysAddress", 0, "Mine", "HTTP://SPORT.example:80/rss", A::kClosed,
                                nullptr, nullptr, "\"Sport\" already has this address."},
                      TInfoEdit{"NoWebAddress", 0, nullptr, "file:///etc/passwd", A::kClosed, nullptr,
                                nullptr, "Only http and https addresses can be subscribed to."},
                      TInfoEdit{"HeadingName", 2, "Reading", nullptr, A::kEdited, "Reading", nullptr,
                                nullptr},
                      TInfoEdit{"HeadingWithoutName", 2, "  ", nullptr, A::kClosed, nullptr, nullptr,
                                "A group needs a name."},
                      TInfoEdit{"MaskedPasswordKept", 3, nullptr, "http://me:***@private.example/new",
                                A::kEdited, nullptr, "http://me:pw@private.example/new", nullptr}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(FeedInfo, EveryControlIsReachedFromTheKeyboard) {
  TFeedList list;
  list.Add(std::make_shared<TFeed>("News", "http://news.example/", "http://news.example/rss", ""));
  TFetchRecord record;
  record.MovedTo = "http://new.example/rss";
  std::vector<std::string> order;
  WhenFormShows<TfmFeedInfo>([&](TfmFeedInfo& Form) {
    Form.ebFeedTitle->setFocus();
    order = test::TabOrder(Form, 8);
    Form.reject();
  });
  ShowFeedInfo(*list.Feeds(0), &record, nullptr);
  EXPECT_EQ(order,
            std::vector<std::string>({"ebFeedTitle", "ebFeedHtmlLink", "ebFeedXmlLink", "btUseNewAddress",
                                      "btEdit", "btOK", "btCancel", "ebFeedTitle"}));
}

}  // namespace
}  // namespace skimbrook
