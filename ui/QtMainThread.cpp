#include "ui/QtMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <mutex>

namespace ui {

// The receiver of the queued calls, and whether posting is still allowed.
// A post takes the lock, so ShutDown never races a call being queued.
struct QtMainThread::Target {
    std::mutex lock;
    QPointer<QCoreApplication> app;
    QThread* thread = nullptr;
    bool open = true;
};

QtMainThread::QtMainThread() : target_(std::make_shared<Target>())
{
    target_->app = QCoreApplication::instance();
    target_->thread = target_->app ? target_->app->thread() : QThread::currentThread();
}

bool QtMainThread::IsMainThread() const
{
    return QThread::currentThread() == target_->thread;
}

void QtMainThread::Post(std::function<void()> fn)
{
    std::lock_guard<std::mutex> hold(target_->lock);
    if (!target_->open || !target_->app)
        return;
    QMetaObject::invokeMethod(target_->app.data(), std::move(fn), Qt::QueuedConnection);
}

void QtMainThread::ShutDown()
{
    std::lock_guard<std::mutex> hold(target_->lock);
    target_->open = false;
}

} // namespace ui
