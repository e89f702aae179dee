/*
 * Exercises a queue of calls that worker threads hand to a main thread, which runs them when it
 * pumps. Invoke blocks its caller until the call has run and brings back the value or exception,
 * while Post queues and returns at once. Tests with waiting workers therefore pump first and join
 * afterwards: joining first would deadlock, since the worker is waiting for a pump. The last test
 * replaces the queue with one that discards calls.
 */
#include "platform/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

using namespace plat;

TEST(PumpedMainThread, InvokeFromAWorkerRunsOnTheMainThreadAndReturnsItsValue)
{
    PumpedMainThread main;
    // The thread that constructs PumpedMainThread counts as its main thread, so the id taken here
    // is the one the invoked call must report.
    const auto mainId = std::this_thread::get_id();
    std::atomic<bool> done{false};
    int result = 0;
    std::thread::id ranOn;
    std::thread worker([&] {
        EXPECT_FALSE(main.IsMainThread());
        result = main.Invoke([&] {
            ranOn = std::this_thread::get_id();
            return 42;
        });
        done = true;
    });
    EXPECT_TRUE(main.PumpUntil([&] { return done.load(); }, 5000));
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ranOn, mainId);
}

TEST(PumpedMainThread, InvokeRethrowsTheCallsException)
{
    PumpedMainThread main;
    std::atomic<bool> done{false};
    std::string caught;
    std::thread worker([&] {
        try {
            main.Invoke([]() -> std::string { throw std::runtime_error("row lookup failed"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        // A void call after the failure still works.
        main.Invoke([] {});
        done = true;
    });
    EXPECT_TRUE(main.PumpUntil([&] { return done.load(); }, 5000));
    worker.join();
    EXPECT_EQ(caught, "row lookup failed");
}

TEST(PumpedMainThread, InvokeOnTheMainThreadRunsInline)
{
    PumpedMainThread main;
    EXPECT_TRUE(main.IsMainThread());
    EXPECT_EQ(main.Invoke([] { return std::string("inline"); }), "inline");
    // With no queue in between, the exception leaves Invoke directly. The Pump result of 0 below
    // shows that neither inline call was also queued.
    EXPECT_THROW(main.Invoke([]() -> int { throw std::logic_error("x"); }), std::logic_error);
    EXPECT_EQ(main.Pump(), 0);
}

TEST(PumpedMainThread, PostKeepsOrderAndReturnsAtOnce)
{
    PumpedMainThread main;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i)
        main.Post([&order, i] { order.push_back(i); });
    std::thread worker([&] {
        for (int i = 5; i < 10; ++i)
            main.Post([&order, i] { order.push_back(i); });
    });
    // Joining before the first pump fixes the queue order: 0 to 4 from this thread, then 5 to 9
    // from the worker.
    worker.join();
    EXPECT_TRUE(order.empty()); // nothing runs before a pump
    // A call posted while pumping waits for the next pump.
    main.Post([&] { main.Post([&order] { order.push_back(100); }); });
    // Ten numbered calls plus the outer Post make 11. The inner Post joins the queue during this
    // pump, so it is left for the next one, which returns 1.
    EXPECT_EQ(main.Pump(), 11);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(main.Pump(), 1);
    EXPECT_EQ(order.back(), 100);
}

TEST(PumpedMainThread, SeveralWorkersWaitingAtOnceAllGetTheirAnswer)
{
    PumpedMainThread main;
    constexpr int kWorkers = 3, kCalls = 200;
    std::atomic<int> finished{0};
    std::vector<long> sums(kWorkers, 0);
    int mainCounter = 0; // touched only on the main thread
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < kCalls; ++i)
                sums[w] += main.Invoke([&, i] {
                    ++mainCounter;
                    return i;
                });
            ++finished;
        });
    EXPECT_TRUE(main.PumpUntil([&] { return finished.load() == kWorkers; }, 10000));
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(mainCounter, kWorkers * kCalls);
    // Each worker gets back 0 to 199, so its sum is 200 * 199 / 2 = 19900. An answer delivered to
    // the wrong worker would shift two sums.
    for (long s : sums)
        EXPECT_EQ(s, kCalls * (kCalls - 1) / 2);
}

TEST(PumpedMainThread, PumpUntilGivesUpAfterItsTime)
{
    PumpedMainThread main;
    EXPECT_FALSE(main.PumpUntil([] { return false; }, 20));
    // A condition that already holds wins even with a time limit of 0.
    EXPECT_TRUE(main.PumpUntil([] { return true; }, 0));
}

TEST(PumpedMainThread, AnEscapingExceptionKeepsTheLaterCallsQueued)
{
    PumpedMainThread main;
    std::vector<int> order;
    main.Post([&] { order.push_back(1); });
    main.Post([] { throw std::runtime_error("handler failed"); });
    main.Post([&] { order.push_back(3); });
    EXPECT_THROW(main.Pump(), std::runtime_error);
    EXPECT_EQ(order, (std::vector<int>{1}));
    // The throwing call has left the queue by now, so this pump runs just the third call and
    // returns 1.
    EXPECT_EQ(main.Pump(), 1);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

// A main thread that is going away throws calls away unrun; a worker that
// invoked one must hear of it rather than wait for ever.
TEST(MainThread, InvokeOfACallDroppedUnrunEndsWithBrokenPromise)
{
    class Dropping : public MainThread {
    public:
        // Answering false sends Invoke through Post instead of running the call inline.
        bool IsMainThread() const override { return false; }
        // Clearing the function destroys what it captured. A promise destroyed without a value
        // gives its future the broken_promise error that Invoke must pass on.
        void Post(std::function<void()> fn) override { fn = nullptr; }
    };
    // Shared ownership keeps both objects alive for the detached thread, even if the test gives up
    // waiting and returns first.
    auto main = std::make_shared<Dropping>();
    auto broken = std::make_shared<std::promise<bool>>();
    auto answer = broken->get_future();
    // Detached, so that a wait that never ends fails the test instead of
    // hanging it.
    std::thread([main, broken] {
        try {
            main->Invoke([] { return 1; });
            broken->set_value(false);
        } catch (const std::future_error& e) {
            broken->set_value(e.code() == std::future_errc::broken_promise);
        }
    }).detach();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the invoke still waits";
    EXPECT_TRUE(answer.get());
}
