#include "engine/RunWorker.h"

TRunWorker::~TRunWorker()
{
    // Exit never waits for a worker.
    if (thread_.joinable())
        thread_.detach();
}

void TRunWorker::Start(std::shared_ptr<TRunWorker> self, std::function<void()> onEnded)
{
    thread_ = std::thread([self, onEnded = std::move(onEnded)] {
        self->ThreadMain();
        self->ctx_->main->Post(onEnded);
    });
}
