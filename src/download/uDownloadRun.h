// One download run: a queue of feeds fetched one after another, each stored as the feed's
// new cache file and merged into the feed model, with a status per feed and a
// time-stamped log. The window shows it through TDownloadView.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/uHttpClient.h"
#include "model/uRSS.h"

namespace skimbrook {

// The texts of a task row's status.
inline constexpr const char* kStatusDownloading = "downloading...";
inline constexpr const char* kStatusDone = "done";
inline constexpr const char* kStatusError = "error";

// How often the log takes a "Progress:" line of one transfer: only once this many more
// bytes have arrived and this much time has passed since the last one, whatever sizes the
// server's chunks have. The count at the end of the transfer is always logged.
inline constexpr std::int64_t kProgressLineBytes = 64 * 1024;
inline constexpr std::chrono::milliseconds kProgressLineInterval{100};
// The most lines the client's events add to the log for one feed; the lines after them
// are counted, and their number is logged when the feed's transfer has ended.
inline constexpr int kMaxClientLinesPerFeed = 200;

// What a run tells its window.
class TDownloadView {
 public:
  virtual ~TDownloadView() = default;
  // A task row was appended at position Row, with an empty status.
  virtual void RowAdded(int Row, const std::string& Title, const std::string& XmlUrl) = 0;
  // Row is the one being worked on now: select it and keep it in view.
  virtual void RowStarted(int Row) = 0;
  virtual void RowStatusChanged(int Row, const std::string& Status) = 0;
  // A line was appended to the log (time stamp included).
  virtual void LogLineAdded(const std::string& Line) = 0;
};

class TDownloadRun {
 public:
  // The run owns Client (one per run, so its cookies are shared by the run's feeds and
  // dropped with it) and reports the client's status and progress events in its log.
  // View must outlive the run.
  TDownloadRun(std::unique_ptr<HttpClient> Client, TDownloadView& View);
  ~TDownloadRun();
  TDownloadRun(const TDownloadRun&) = delete;
  TDownloadRun& operator=(const TDownloadRun&) = delete;

  // Appends a task row for Feed. The run keeps Feed alive until it is destroyed, so a feed
  // taken out of the subscription list meanwhile is still safe to finish.
  void QueueFeed(std::shared_ptr<TFeed> Feed);
  // Sends the run's requests through Proxy when one is given, then processes the rows
  // from first to last. A row's failure marks only that row "error". Returns when every
  // row is done, or after Abort() when the row in progress has ended. Throws
  // std::logic_error when called again while it runs.
  void RunQueue(const std::optional<THttpProxy>& Proxy);
  // Ends the transfer in progress and leaves the rows not yet started untouched.
  void Abort();

  // Drops the client with its cookies and open connections; the closing of those is still
  // logged. Nothing can be fetched afterwards.
  void CloseClient();

  // Appends "yyyy-mm-dd hh:nn:ss:zzz   " + Text to the log, in local time. Feed addresses
  // appear in it, and in the rows, without a password written in them.
  void AddLogLine(const std::string& Text);
  const std::vector<std::string>& LogLines() const { return log_; }
  // Writes the log to Path, each line followed by CR LF (an empty log gives an empty file).
  void WriteLog(const std::string& Path) const;

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const std::string& RowStatus(int Row) const { return rows_.at(Row).Status; }
  const std::shared_ptr<TFeed>& RowFeed(int Row) const { return rows_.at(Row).Feed; }

  // Called for each feed after it has been merged and its Changed() has fired; the main
  // window refills its item list when the feed is the current one.
  std::function<void(TFeed& Feed)> OnFeedApplied;

 private:
  struct TRow {
    std::shared_ptr<TFeed> Feed;
    std::string Status;
  };

  // What the log has taken of the current transfer's events.
  struct TTransferLog {
    bool Active = false;
    int Lines = 0;    // client lines logged for the row
    int Dropped = 0;  // client lines left out beyond kMaxClientLinesPerFeed
    std::int64_t LatestBytes = -1;
    std::int64_t LoggedBytes = 0;
    std::chrono::steady_clock::time_point LoggedAt;
  };

  void ProcessRow(int Row);
  std::string FetchRow(const std::string& Url);
  void SetStatus(int Row, const char* Status);
  // A line of the client's events, counted against the row's limit during a transfer.
  void AddClientLine(const std::string& Text);
  void ProgressReported(std::int64_t Bytes);
  // Logs what the limits held back of the transfer that has just ended.
  void EndTransferLog();

  std::unique_ptr<HttpClient> client_;
  TDownloadView& view_;
  std::vector<TRow> rows_;
  std::vector<std::string> log_;
  TTransferLog transfer_;
  bool aborted_ = false;
  bool running_ = false;
};

// ---------------------------------------------------------------------------------------
// The pieces of a run, open for tests.

// Calls Line with each line of a downloaded text, as a view into Text: CR, LF and CR LF
// each end a line, a last line without an end counts, and a NUL byte ends the text.
// Nothing is copied or allocated, whatever the number of lines.
template <class TLine>
void ForEachDownloadedLine(std::string_view Text, TLine&& Line) {
  Text = Text.substr(0, Text.find('\0'));
  size_t start = 0;
  while (start < Text.size()) {
    size_t end = Text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      Line(Text.substr(start));
      return;
    }
    Line(Text.substr(start, end - start));
    start = end + (Text[end] == '\r' && end + 1 < Text.size() && Text[end + 1] == '\n' ? 2 : 1);
  }
}

// Stores a downloaded text as CacheFile: an existing cache file is first moved to
// CacheFile + ".bak" unless a backup is already there (which is then kept as it is), and
// the text's lines are written with CR LF line ends, straight from Text to the file. When
// the write fails the moved file is put back, so the feed keeps showing its items, and
// the error is thrown.
void StoreDownloadedText(const std::string& CacheFile, std::string_view Text);

// Url with "***" in place of a password written in it ("http://user:***@host/feed"), for
// the log and the window; any other address as it is.
std::string AddressWithoutPassword(std::string_view Url);

// Time in the log's form "yyyy-mm-dd hh:nn:ss:zzz" (local time, 24-hour clock).
std::string LogTimeStamp(std::chrono::system_clock::time_point Time);

}  // namespace skimbrook
