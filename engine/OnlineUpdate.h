#pragma once
// The program's two web runs. The filter update downloads the filter-library
// document to tmp/wendrake.upd and adds its rules to four rule sections of
// the settings file, where the next check's rule export finds them. The
// version check downloads the version document and tells the user whether a
// newer version than the running one exists.
//
// Each run is a thread of its own that ends by itself and that nobody waits
// for; the process may end while one runs. Runs of both kinds take turns
// under one process-wide run lock, so a command given during a run starts a
// thread that waits and then runs. A run never touches the window: what it
// shows is posted to the main thread, which calls the port there.
//
// The update document (INI text):
//   [Title]    rules added to RMail_title   (subject keywords)
//   [Deliver]  rules added to RMail_Deliver (recipients of the misdelivery test)
//   [Mid]      rules added to RMail_MsgID   (content patterns)
//   [Mail]     rules added to RMail_addr    (senders and relay hosts)
// each entry's name is one rule, its value is ignored; section names in any
// letter case; other sections are ignored.
//
// The version document (plain text): a version number, "-", a notice.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/HttpFetch.h"

namespace plat {
class IniFile;
class MainThread;
} // namespace plat

// What the runs show; called on the main thread only.
class TOnlinePort {
public:
    virtual ~TOnlinePort() = default;
    // The filter update's text in the main window's status panel 4.
    virtual void ShowUpdateStatus(const std::string& text) = 0;
    // A box without owner window, with one OK button and no icon. closed is
    // called on the main thread once the box is gone, in whatever way; the
    // version check holds the run lock until then. Destroying closed
    // without calling it counts as closed as well.
    virtual void ShowVersionBox(const std::string& text, const std::string& caption, std::function<void()> closed) = 0;
};

// What a run needs of the program.
struct TOnlineEnvironment {
    std::string appDir;            // the program folder, with a trailing "/"
    std::string ownVersionText;    // the program's four version numbers joined by "."
    plat::HttpRequestOptions http; // the runs set their own body bound
};
// AppDir() and the running program's version.
TOnlineEnvironment ProgramOnlineEnvironment();

// ---- Bounds ----
// A larger update document is refused whole.
inline constexpr std::uint64_t kUpdateMaxBytes = 1u << 20;
// Bytes of the body per progress mark, and the most marks the panel shows.
inline constexpr std::size_t kUpdateBytesPerMark = 1000;
inline constexpr int kUpdateMaxMarks = 40;
// The version document's text is its first bytes, at most this many.
inline constexpr std::size_t kVersionTextMax = 10000;
// The rule names taken from one update section: at most this many bytes,
// each name counted with a terminating NUL and one more NUL for the end.
inline constexpr std::size_t kUpdateRuleNameBytes = 16384;

// The one lock that keeps filter updates and version checks one at a time.
std::mutex& UpdateRunLock();

// How many runs have been started and not yet ended (tests wait on it).
int OnlineRunsActive();

// The three addresses of the web section of the settings file, trimmed; no
// address has a built-in value.
struct TOnlineAddresses {
    std::string filterUpdate;
    std::string version;
    std::string downloadPage;
};
TOnlineAddresses ReadOnlineAddresses(const std::string& appDir);

// ---- Filter update ----

// Downloads the document to tmp/wendrake.upd. The body is written to a
// temporary file beside it as it arrives, and renamed over it only when the
// response is a whole 2xx body of at most kUpdateMaxBytes; otherwise the
// last good file stays and the result is false. status gets the panel text
// as it grows: one "■" first, one per kUpdateBytesPerMark bytes and one at
// the end, at most kUpdateMaxMarks in all. Raises std::runtime_error when
// the file cannot be made or written.
bool DownloadUpdate(const std::string& url, const std::string& appDir, const plat::HttpRequestOptions& http,
                    const std::function<void(const std::string&)>& status);

// Adds the rules of the update document's four sections to the settings
// file's rule sections: a rule already there (in any letter case) keeps its
// line, a new one goes to the end of its section, nothing is removed. Writes
// into the open batch the caller holds. Returns the number of rules written.
int MergeUpdateDocument(const plat::IniFile& update, plat::IniFile& settings);

// Merges tmp/wendrake.upd into appDir's wendrake.ini under the settings-file
// lock (it waits while the configuration wizard is open), reading the file
// only once the lock is held and writing it in one save. Raises the settings
// file's write error.
void MergeFilterUpdate(const std::string& appDir);

// ---- Version check ----

// The text of a small document: its first kVersionTextMax bytes, trimmed;
// empty when the address cannot be reached or the response is not a 2xx one
// that arrived whole (up to that size).
std::string FetchUrlText(const std::string& url, const plat::HttpRequestOptions& http);

// The trimmed address, with "http://" in front when it names no scheme.
std::string VersionDocumentUrl(const std::string& configured);

// The own version as a number: the first "." kept, every later one dropped
// (2.1.0.35 reads as 2.1035).
double OwnVersionNumber(const std::string& versionText);

// A decimal number with "." as the decimal point, blanks around it allowed;
// false for anything else.
bool ReadDecimal(std::string_view text, double& value);

struct TVersionBox {
    std::string text;
    std::string caption;
};
// The box a version document gives (document already trimmed).
TVersionBox JudgeVersionDocument(const std::string& document, const std::string& ownVersionText,
                                 const std::string& downloadPageUrl);

// ---- The runs ----

class TUpdateFilter {
public:
    // Starts the run on a thread of its own and returns at once.
    static void Start(std::shared_ptr<plat::MainThread> mainThread, std::shared_ptr<TOnlinePort> port,
                      TOnlineEnvironment env);
    // The run itself, on the calling thread.
    static void ThreadMain(const std::shared_ptr<plat::MainThread>& mainThread,
                           const std::shared_ptr<TOnlinePort>& port, const TOnlineEnvironment& env);
};

class TChkNewVerThread {
public:
    static void Start(std::shared_ptr<plat::MainThread> mainThread, std::shared_ptr<TOnlinePort> port,
                      TOnlineEnvironment env);
    static void ThreadMain(const std::shared_ptr<plat::MainThread>& mainThread,
                           const std::shared_ptr<TOnlinePort>& port, const TOnlineEnvironment& env);
};
