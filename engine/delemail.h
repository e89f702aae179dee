#pragma once
// The deleting workers: three threads of one delete run share its work list;
// for each account a worker reads every message's header again, deletes on
// the server the messages whose rows are ticked, and rewrites the account's
// result files from the rows.
#include <memory>
#include <string>

#include "engine/RunWorker.h"

class Tdeletemail : public TRunWorker {
public:
    // The worker routine, in the worker's own thread.
    void DeleteMarkedMail();

protected:
    Tdeletemail(int index, std::shared_ptr<TRunContext> context);
    void ThreadMain() override;
};

class Tdeletemail1 : public Tdeletemail {
public:
    explicit Tdeletemail1(std::shared_ptr<TRunContext> c) : Tdeletemail(1, std::move(c)) {}
};
class Tdeletemail2 : public Tdeletemail {
public:
    explicit Tdeletemail2(std::shared_ptr<TRunContext> c) : Tdeletemail(2, std::move(c)) {}
};
class Tdeletemail3 : public Tdeletemail {
public:
    explicit Tdeletemail3(std::shared_ptr<TRunContext> c) : Tdeletemail(3, std::move(c)) {}
};
