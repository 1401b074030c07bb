// The reader's memory: the subscription list, its feeds and group headings, the items of
// each feed, the text functions of the stored formats, and the files in the data folder
// (default.opml and one cache file per feed).
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skimbrook {

// ---------------------------------------------------------------------------------------
// Text functions. Text is 8-bit, byte for byte.

// Makes text safe inside XML character data and attribute values: the five special
// characters become entity references, bytes 129..255 decimal references.
std::string XmlEscape(std::string_view Text);
// One decoding pass: the named entities, the backslash sequences \n and \t, the
// typographic quotes and decimal references 1..255 (see the implementation).
std::string XmlUnescapeOnce(std::string_view Text);
// Two decoding passes: XmlUnescapeOnce(XmlUnescapeOnce(Text)).
std::string XmlUnescape(std::string_view Text);
// Only the ASCII letters and digits of Text, in order.
std::string AlphaNumOnly(std::string_view Text);
// Removes "<...>" spans while the first "<" stands before the first ">".
std::string StripTags(std::string_view Text);
// Removes every byte with a code from 0 to 32 at both ends.
std::string Trim(std::string_view Text);

// ---------------------------------------------------------------------------------------
// Feed addresses.

// Url with "***" in place of a password written in it ("http://user:***@host/feed"), for
// the log and the screen; any other address as it is. Also finds an address written inside
// a longer text ("News at http://user:pass@host").
std::string AddressWithoutPassword(std::string_view Url);
// Url without the user information ("user:pass@") of its authority; any other text as it is.
std::string AddressWithoutCredentials(std::string_view Url);
// What makes two feed addresses one subscription: Url with its scheme and host in lower
// case, without user information, a default port (80 for http, 443 for https) or a fragment,
// an empty path written as "/" and the hex digits of percent escapes in upper case. The
// rest (path and query) keeps its letter case. A text without "://" is its own key.
std::string FeedAddressKey(std::string_view Url);
// True when A and B name the same subscription: FeedAddressKey(A) == FeedAddressKey(B).
bool SameFeedAddress(std::string_view A, std::string_view B);
// The most bytes an address of the subscription list may have.
inline constexpr size_t kMaxFeedAddressBytes = 8 * 1024;
// Why Url cannot be subscribed to, in words; empty when it can: an http or https address
// with a host, at most kMaxFeedAddressBytes long, without control characters.
std::string FeedAddressProblem(std::string_view Url);

// ---------------------------------------------------------------------------------------
// The data folder: where default.opml and the cache files live. Set once at start by
// whoever starts the program; always ends in '/'.

void SetDataFolder(std::string Path);
const std::string& DataFolder();

class TFeedList;
class TFeed;

// The most items taken from one feed document; the items after them are left out. Real
// feeds hold far fewer; the bound keeps a document of millions of empty items from taking
// the memory of millions of objects.
inline constexpr int kMaxFeedItems = 100000;

// A file an item carries (a podcast's audio, a video): its address, media type and size
// in bytes, each as the document wrote it, decoded and trimmed; empty when not given.
struct TEnclosure {
  std::string Url;
  std::string Type;
  std::string Length;

  friend bool operator==(const TEnclosure&, const TEnclosure&) = default;
};

// One item (article) of a feed.
class TFeedItem {
 public:
  std::string Title;
  std::string Link;
  std::string Description;
  std::string PubDate;  // as the document gave it, trimmed; never parsed
  std::string Guid;     // the document's identifier of the item (RSS guid, Atom id); may be empty
  std::vector<TEnclosure> Enclosures;  // in document order, one per address
  bool IsRead = false;
  TFeed* Feed = nullptr;  // the owning feed, not owned; none once the feed is gone
  // The observer: (position of the item in its feed, the item).
  std::function<void(int Index, TFeedItem& Item)> OnChange;

  // Sets the read flag, notifies the item and the feed, and rewrites the feed's cache file
  // and the subscription file.
  void SetRead(bool Value);
  // Calls OnChange, when set, with the item's position in its feed.
  void Changed();

 private:
  friend class TFeed;
  friend class TFeedReader;
  int index_ = -1;  // position in Feed's items, fixed when added (items are only appended)
};

// One entry of the subscription list: a feed, or a group heading exactly when XmlUrl is
// empty.
// What names an item across documents: its guid (an Atom entry's id), else its link, else
// its title.
const std::string& ItemIdentity(const TFeedItem& Item);

class TFeed {
 public:
  TFeed() = default;
  TFeed(std::string Title, std::string HtmlUrl, std::string XmlUrl, std::string Description);
  ~TFeed();
  TFeed(const TFeed&) = delete;
  TFeed& operator=(const TFeed&) = delete;

  std::string Title;
  std::string XmlUrl;
  std::string HtmlUrl;
  std::string Description;
  std::string Language;
  std::string Copyright;
  std::string PubDate;
  int UnreadCount = 0;
  // The user named the feed: Title is theirs, and reading a feed document (a download, the
  // cache file) leaves it as it is. Written to default.opml only when set.
  bool UserTitle = false;
  TFeedList* Owner = nullptr;  // the list holding the entry, not owned
  // The observer: (position of the feed in its list, the feed).
  std::function<void(int Index, TFeed& Feed)> OnChange;

  // -1 while the items are not loaded, else their number.
  int ItemCount() const;
  // The item at 0-based Index.
  TFeedItem& Items(int Index) const;
  // The item at Index as held by the feed, for callers that must keep it alive.
  const std::shared_ptr<TFeedItem>& ItemPtr(int Index) const;
  // Appends Item (the items must be loaded) and makes this feed its owner.
  void AddItem(std::shared_ptr<TFeedItem> Item);
  // Items whose IsRead is false; 0 when not loaded.
  int CountUnread() const;
  // The read flag of the last item whose title equals Title without regard to case.
  bool IsReadByTitle(std::string_view Title) const;
  // DataFolder() + the letters and digits of XmlUrl without its user and password +
  // ".xml". Letters and digits too many for a file name (over 240) give their first 200,
  // '-' and a hash of that address instead.
  std::string CacheFileName() const;
  // Makes NewUrl the feed's address (a feed that moved): its cache file, with its read
  // flags, takes the new name unless a file of that name exists (another subscription's,
  // which is never replaced), and Changed() tells the list. The subscription file takes
  // the new address at its next save.
  void MoveTo(const std::string& NewUrl);
  // An address with a user or password once named its cache file with them: that file
  // (and its backup) takes the current name, unless a file of that name is there already.
  void AdoptOldCacheFile() const;

  // Replaces the items by those of the feed document at Path. Throws the reader's
  // numbered errors or the parser's own.
  void LoadFromFile(const std::string& Path);
  // Writes the feed and its items in the program's own cache form.
  void SaveToFile(const std::string& Path) const;
  // LoadFromFile(CacheFileName()) when that file exists; otherwise nothing. A backup
  // (CacheFileName() + ".bak") left beside it, by a download or by a run that was cut
  // short, gives its read flags back as ApplyDownload does; a backup without a cache file
  // becomes the cache file again.
  void LoadCache();
  void SaveCache() const;
  // Reads a freshly downloaded cache file and carries the read flags over from the
  // backup (CacheFileName() + ".bak"), then rewrites the cache file and removes the backup.
  void ApplyDownload();
  // The same for a downloaded document read once, before it was stored: Text read as a
  // feed document over this feed's title, links and description (its items' Feed not yet
  // this one), or nothing when Text is no feed document.
  std::unique_ptr<TFeed> ReadDownloaded(std::string Text) const;
  // Takes Parsed's title, links, description and items (they become this feed's), then
  // carries the read flags over from the backup as ApplyDownload does. The cache file
  // must already hold Parsed's document.
  void ApplyDownload(TFeed&& Parsed);
  // Calls OnChange, when set, with the feed's position in its list.
  void Changed();
  // Marks every item read and rewrites the cache file.
  void CatchUp();

 private:
  friend class TFeedList;
  friend void LoadFeedFromString(TFeed& Feed, std::string Source);
  friend class TFeedReader;
  // Drops the current items (they stop pointing at this feed) and starts an empty list.
  void ReplaceItems();
  // Appends the items of First, then those of Then, which already point at this feed and
  // know their positions within their own lists; Unread of them are unread.
  void AdoptItems(std::vector<std::shared_ptr<TFeedItem>>&& First,
                  std::vector<std::shared_ptr<TFeedItem>>&& Then, int Unread);
  void DetachItems();
  // The read flags of the backup's items go to the loaded items of the same title; the
  // cache file is rewritten and the backup removed. A backup that is no feed is removed.
  void TakeFlagsFromBackup(const std::string& Backup);
  bool itemsLoaded_ = false;
  std::vector<std::shared_ptr<TFeedItem>> items_;
  int indexHint_ = -1;  // last known position in Owner, checked before use
};

// The subscription list: entries in display order, which is also the file order.
class TFeedList {
 public:
  TFeedList() = default;
  ~TFeedList();
  TFeedList(const TFeedList&) = delete;
  TFeedList& operator=(const TFeedList&) = delete;

  int Count() const { return static_cast<int>(feeds_.size()); }
  // The entry at 0-based Index.
  const std::shared_ptr<TFeed>& Feeds(int Index) const;
  // The position of Feed in the list, or -1.
  int IndexOf(const TFeed& Feed) const;
  // The position of the first feed whose XmlUrl is the same subscription as Url
  // (SameFeedAddress), or -1. Group headings never match.
  int IndexOfAddress(std::string_view Url) const;
  // The first entry other than Feed that already subscribes to Url, or none: Feed cannot
  // move there without the list holding that subscription twice.
  const TFeed* OtherWithAddress(const TFeed& Feed, std::string_view Url) const;
  void Add(std::shared_ptr<TFeed> Feed);
  // Inserts before position Index (0..Count()).
  void Insert(std::shared_ptr<TFeed> Feed, int Index);
  // Takes the entry out of the list and hands it to the caller.
  std::shared_ptr<TFeed> Delete(int Index);
  // Drops every entry; none is left pointing at the list.
  void Clear();

  // Clear, then the entries of the OPML file at Path.
  void LoadFromFile(const std::string& Path);
  void SaveToFile(const std::string& Path) const;
  // Writes the list for other programs as OPML 2.0 (see Opml2Lines), readable by the
  // user alone, as the addresses may hold passwords.
  void ExportToFile(const std::string& Path, std::string_view Title, std::time_t Created) const;
  // LoadFromFile on default.opml in the data folder when it exists. A damaged file (it
  // cannot be read, or its parse stopped on an error) is first copied aside as
  // default.opml.damaged-YYYYMMDD-HHMMSS; DamagedCopyPath() then names the copy.
  void LoadDefault();
  // SaveToFile on default.opml in the data folder. Refused with std::runtime_error while
  // the default is held back (see HoldBackDefault), so a file never read is not replaced.
  void SaveDefault() const;
  // Holds SaveDefault back until a LoadDefault has read the file or kept a copy of a
  // damaged one: for a list that stands for a default.opml not read yet. A LoadDefault
  // that can neither read the file nor copy it holds the default back too.
  void HoldBackDefault() { defaultHeldBack_ = true; }
  bool DefaultHeldBack() const { return defaultHeldBack_; }
  // The copy made by the last LoadDefault of a damaged file; empty when none was made.
  const std::string& DamagedCopyPath() const { return damagedCopyPath_; }
  // The parser's error text of the last LoadFromFile; empty after a clean parse.
  const std::string& LastParseError() const { return lastParseError_; }

 private:
  friend void LoadFeedListFromString(TFeedList& List, std::string Source);
  // Gives the entries from Index on their position hints.
  void RenumberFrom(int Index);
  void CopyDamagedDefault(const std::string& Path);
  std::vector<std::shared_ptr<TFeed>> feeds_;
  std::string damagedCopyPath_;
  std::string lastParseError_;
  bool defaultHeldBack_ = false;
};

}  // namespace skimbrook
