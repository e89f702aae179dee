#include "engine/RunWorker.h"

#include <chrono>
#include <system_error>

TRunWorker::~TRunWorker()
{
    // Exit never waits for a worker.
    if (thread_.joinable())
        thread_.detach();
}

void TRunWorker::Terminate()
{
    terminated_ = true;
    std::shared_ptr<plat::TcpAbortHandle> connection;
    {
        std::lock_guard<std::mutex> lock(connectionLock_);
        connection = connection_;
    }
    if (!connection)
        return;
    // The session open now is cut short, unless the worker has got past it
    // within the grace (a later account's session is never touched).
    const std::uint64_t session = connection->Session();
    try {
        std::thread([connection, session] {
            std::this_thread::sleep_for(std::chrono::milliseconds(kStopGraceMs));
            connection->Abort(session);
        }).detach();
    } catch (const std::system_error&) {
        connection->Abort(session);   // no thread to spare: at once
    }
}

void TRunWorker::WatchConnection(std::shared_ptr<plat::TcpAbortHandle> connection)
{
    ctx_->connections->Watch(connection);
    std::lock_guard<std::mutex> lock(connectionLock_);
    connection_ = std::move(connection);
}

void TRunWorker::Start(std::shared_ptr<TRunWorker> self, std::function<void()> onEnded)
{
    thread_ = std::thread([self, onEnded = std::move(onEnded)] {
        self->ThreadMain();
        self->ctx_->main->Post(onEnded);
    });
}
