#pragma once
// The result files of the account a checking worker holds, the batches in
// which its records go into them, and the writer thread that does the
// worker's file work beside its POP3 session.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/MailListRecord.h"
#include "engine/RecordFile.h"

// The four result files of the account being checked: friendly (".new"),
// suspicious (".sha") and kept spam (".spa") in tmp, and the backup list of
// messages deleted on the server (".del") in tmp/deleted.
struct ResultFiles {
    RecordFile news{kMailListRecordSize};
    RecordFile suspects{kMailListRecordSize};
    RecordFile spam{kMailListRecordSize};
    RecordFile deleted{kMailListRecordSize};

    // Opens (or creates) the files, in that order, up to the first that
    // cannot be opened; false then. The last check's records are dropped by
    // Empty, which a worker leaves to its file writer: emptying a file of
    // some thousand records takes longer than logging in.
    bool Open(const std::string& appDir, const std::string& stem);
    // Empties the three files of the last check that are open. A file that
    // cannot be emptied is closed: it takes no records, as one that cannot
    // be written. False, with the cause in errno, when one could not be.
    bool Empty();
    void Close();
    // Appends one record when the file is open; false, with the cause in
    // errno, when the write failed.
    static bool Put(RecordFile& f, const MailListRecord& r);
};

// Records for one result file, appended some at a time: one write for many
// records instead of a write and a size query for each.
// A failed write is noted in failure (the first cause, an errno value, when
// none is noted yet).
class RecordBatch {
public:
    explicit RecordBatch(RecordFile& file, std::atomic<int>* failure = nullptr) : file_(file), failure_(failure) {}
    void Add(const MailListRecord& r);
    // Writes what the batch holds (nothing when the file is closed).
    void Write();

private:
    static constexpr std::size_t kBatchBytes = 64 * kMailListRecordSize;
    RecordFile& file_;
    std::atomic<int>* failure_;
    std::string bytes_;
};

// Notes err in failure unless a cause is noted already.
void NoteWriteFailure(std::atomic<int>& failure, int err);

// Runs the file work of a worker on a thread of its own, in the order it
// was handed in. Creating a message's file costs about as much as one POP3
// round trip. The writer takes some jobs at a time (a wake-up of its own and
// of the window for every message would cost more than the files), but no
// job waits longer than kLatency: the row of a message goes to the window
// once its files are written, and should not lag behind a slow server. The
// writer's thread runs at a lower priority than the worker's. A job's
// exception leaves its file out, as a failed write on the spot would.
class FileWriter {
public:
    FileWriter();
    // Does what was handed in, then ends its thread.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void Add(std::function<void()> job);
    // Returns once everything handed in so far is done.
    void Flush();

private:
    static constexpr std::size_t kWakeAt = 16;
    static constexpr std::chrono::milliseconds kLatency{30};
    static void Run(const std::function<void()>& job);
    void Loop();

    std::mutex mu_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> jobs_;
    std::chrono::steady_clock::time_point firstQueued_;   // of the oldest job waiting
    bool busy_ = false;
    bool flushing_ = false;
    bool done_ = false;
    std::thread thread_;
};
