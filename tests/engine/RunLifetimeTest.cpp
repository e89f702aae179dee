// The program exits while a run is still going: the window, the rows and the
// controller are gone, and the workers go on, post and wait for the main
// thread. Nothing they do may reach freed memory (the sanitizer build is the
// judge of that), and the main-thread object lives until the last run has
// let go of it.
#include "tests/engine/RunTestKit.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/servers/FakeServer.h"

using namespace runtest;

namespace {

// One mailbox of three messages, the same for both runs (the deleting
// worker finds no ticked row once the window is gone); the server stalls
// before the second, long enough for the program to go away in the middle.
void ScriptMailbox(testsrv::FakeServer& s)
{
    s.SendLine("+OK ready")
        .Expect("USER x1").SendLine("+OK")
        .Expect("PASS pw").SendLine("+OK")
        .Expect("STAT").SendLine("+OK 3 300")
        .Expect("LIST").SendLine("+OK").SendLine("1 100").SendLine("2 100").SendLine("3 100").SendLine(".");
    for (int n = 1; n <= 3; ++n) {
        const std::string no = std::to_string(n);
        if (n == 2)
            s.Stall(700);
        s.Expect("LIST " + no).SendLine("+OK " + no + " 100")
            .Expect("TOP " + no + " 0").SendLine("+OK").SendLine("From: a" + no + "@ok.example")
            .SendLine("To: x1@h").SendLine("Message-ID: <life" + no + "@x>").SendLine("").SendLine(".");
    }
    s.Expect("QUIT").SendLine("+OK bye");
}

// A check run, or a delete run of the mailbox's last message, over the
// scripted mailbox, with the window's parts held apart so that a test can
// let go of them in the order the program's end does.
template <class Main>
struct LifetimeRun {
    testsrv::FakeServer fake;
    AppFolder app;
    std::shared_ptr<Main> main = std::make_shared<Main>();
    std::unique_ptr<RecorderPort> port = std::make_unique<RecorderPort>();
    std::unique_ptr<MailListModel> rows = std::make_unique<MailListModel>();
    std::unique_ptr<TMailPlan> plan = std::make_unique<TMailPlan>();
    std::unique_ptr<TRunController> controller;

    explicit LifetimeRun(bool deleteRun)
    {
        ScriptMailbox(fake);
        fake.Start();
        app.WriteSettings({{"x1", "127.0.0.1", "pw"}});
        TRunEnvironment env;
        env.appDir = app.Dir();
        const int p = fake.Port();
        env.pop3Port = [p](const std::string&) { return p; };
        controller = std::make_unique<TRunController>(main, *port, *rows, *plan, env);
        if (deleteRun) {
            MailListRecord r;
            r.Verdict = "Yes";
            r.Mailbox = "x1[127.0.0.1]";
            r.MessageKey = "<life3@x>";
            rows->AddMailRow(r);
            controller->StartDelete();
        } else {
            controller->StartSummaryCheck();
        }
    }

    // The window and its parts go, as at the program's end; what is left is
    // whatever the workers still hold.
    std::weak_ptr<Main> LetGo()
    {
        std::weak_ptr<Main> left = main;
        controller.reset();
        port.reset();
        rows.reset();
        plan.reset();
        main.reset();
        return left;
    }
};

TEST(RunLifetime, ExitWhileWorkersStillRunAndPost)
{
    for (bool deleteRun : {false, true}) {
        SCOPED_TRACE(deleteRun ? "delete run" : "check run");
        LifetimeRun<plat::PumpedMainThread> run(deleteRun);
        // The run has begun to hand over.
        ASSERT_TRUE(run.main->PumpUntil([&] { return !run.port->statusTexts.empty(); }, 10000));

        std::weak_ptr<plat::PumpedMainThread> left = run.LetGo();
        ASSERT_FALSE(left.expired()) << "the running workers share the main thread";

        // The main thread goes on pumping, as an event loop winding down
        // would: the late hand-overs find nobody and do nothing, and the
        // workers end and let go of the main thread.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            auto m = left.lock();
            if (!m)
                break;
            m->Pump();
            m.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(left.expired());
        std::string sent = run.fake.Received();
        for (const auto& m : run.fake.Mismatches())
            ADD_FAILURE() << m;
        EXPECT_NE(sent.find("QUIT"), std::string::npos) << sent;
    }
}

// A main thread that, once shut down, throws every call away unrun: those
// queued then and those posted later, as an application's event queue does
// when it ends.
class ClosingMainThread : public plat::MainThread {
public:
    bool IsMainThread() const override { return std::this_thread::get_id() == owner_; }
    void Post(std::function<void()> fn) override
    {
        std::unique_lock<std::mutex> lock(mu_);
        if (!closed_) {
            queue_.push_back(std::move(fn));
            return;
        }
        lock.unlock();
        fn = nullptr;
    }
    void Pump()
    {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> lock(mu_);
            batch.swap(queue_);
        }
        for (auto& fn : batch)
            fn();
    }
    bool HasQueued()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return !queue_.empty();
    }
    void ShutDown()
    {
        std::deque<std::function<void()>> dropped;
        std::lock_guard<std::mutex> lock(mu_);
        closed_ = true;
        dropped.swap(queue_);
    }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mu_;
    std::deque<std::function<void()>> queue_;
    bool closed_ = false;
};

// The program ends in the middle of a run and its main thread drops every
// hand-over from then on: a worker waiting on one must not wait for ever. It
// ends without QUIT (the process's end would not have sent one either, and
// nothing may be committed that nobody can file any more), and lets go of
// the run context, which alone kept the main thread alive.
TEST(RunLifetime, DroppedHandOversEndTheWorkersWithoutQuit)
{
    for (bool deleteRun : {false, true}) {
        SCOPED_TRACE(deleteRun ? "delete run" : "check run");
        LifetimeRun<ClosingMainThread> run(deleteRun);
        const auto begun = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (run.port->statusTexts.empty() && std::chrono::steady_clock::now() < begun) {
            run.main->Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(run.port->statusTexts.empty());
        // The worker gets into its mailbox and hands over meanwhile (the
        // server then stalls): the program goes with hand-overs still
        // queued, and later ones are dropped as they come. The first status
        // is the last thing the worker handed over before LIST, so whatever
        // is queued from here on was handed over past it.
        const auto queued = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!run.main->HasQueued() && std::chrono::steady_clock::now() < queued)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(run.main->HasQueued()) << "the worker handed nothing over after its first status";
        run.main->ShutDown();
        std::weak_ptr<ClosingMainThread> left = run.LetGo();

        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!left.expired() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(left.expired()) << "a worker still waits on the main thread, holding the run";
        const std::string sent = run.fake.Received();
        EXPECT_NE(sent.find("LIST\r\n"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("QUIT"), std::string::npos) << sent;
    }
}

} // namespace
