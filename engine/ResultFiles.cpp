#include "engine/ResultFiles.h"

#include <cerrno>
#include <system_error>

#include "platform/ThreadPriority.h"

bool ResultFiles::Open(const std::string& appDir, const std::string& stem)
{
    return news.OpenRewrite(appDir + "tmp/" + stem + ".new") && suspects.OpenRewrite(appDir + "tmp/" + stem + ".sha") &&
           spam.OpenRewrite(appDir + "tmp/" + stem + ".spa") &&
           deleted.OpenAppend(appDir + "tmp/deleted/" + stem + ".del");
}

bool ResultFiles::Empty()
{
    int err = 0;
    for (RecordFile* f : {&news, &suspects, &spam})
        if (f->IsOpen() && !f->CutAfter(0)) {
            if (err == 0)
                err = errno;
            f->Close();
        }
    errno = err;
    return err == 0;
}

void ResultFiles::Close()
{
    news.Close();
    suspects.Close();
    spam.Close();
    deleted.Close();
}

bool ResultFiles::Put(RecordFile& f, const MailListRecord& r)
{
    return !f.IsOpen() || f.Append(EncodeMailListRecord(r).data());
}

void NoteWriteFailure(std::atomic<int>& failure, int err)
{
    int none = 0;
    failure.compare_exchange_strong(none, err != 0 ? err : EIO);
}

void RecordBatch::Add(const MailListRecord& r)
{
    bytes_.resize(bytes_.size() + kMailListRecordSize);
    EncodeMailListRecord(r, bytes_.data() + bytes_.size() - kMailListRecordSize);
    if (bytes_.size() >= kBatchBytes)
        Write();
}

void RecordBatch::Write()
{
    if (!bytes_.empty() && file_.IsOpen() && !file_.AppendMany(bytes_.data(), bytes_.size() / kMailListRecordSize) &&
        failure_)
        NoteWriteFailure(*failure_, errno);
    bytes_.clear();
}

FileWriter::FileWriter()
{
    try {
        thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
        // No thread to spare: the work is done on the spot.
    }
}

FileWriter::~FileWriter()
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        done_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void FileWriter::Add(std::function<void()> job)
{
    if (!thread_.joinable()) {
        Run(job);
        return;
    }
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mu_);
        jobs_.push_back(std::move(job));
        if (jobs_.size() == 1)
            firstQueued_ = std::chrono::steady_clock::now();
        // The first job starts the writer's clock, the kWakeAt-th ends its
        // wait; a writer at work takes them when it is done with the last.
        wake = !busy_ && (jobs_.size() == 1 || jobs_.size() == kWakeAt);
    }
    if (wake)
        wake_.notify_one();
}

void FileWriter::Flush()
{
    if (!thread_.joinable())
        return;
    std::unique_lock<std::mutex> lock(mu_);
    flushing_ = true;
    wake_.notify_one();
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void FileWriter::Run(const std::function<void()>& job)
{
    try {
        job();
    } catch (...) {
        // A file that cannot be written is left out, as on the spot.
    }
}

void FileWriter::Loop()
{
    // The files are for later; the POP3 session, the server and the window
    // are waited on now. Creating a check's files anew takes enough of the
    // processors to slow the session down when it competes as an equal.
    plat::LowerThisThreadPriority(10);
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        wake_.wait(lock, [this] { return done_ || flushing_ || !jobs_.empty(); });
        wake_.wait_until(lock, firstQueued_ + kLatency,
                         [this] { return done_ || flushing_ || jobs_.size() >= kWakeAt; });
        while (!jobs_.empty()) {
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            Run(job);
            lock.lock();
            busy_ = false;
        }
        flushing_ = false;
        idle_.notify_all();
        if (done_)
            return;
    }
}
