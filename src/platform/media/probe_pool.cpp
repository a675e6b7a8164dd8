/*
 * Runs file probes on detached worker threads fed from a shared queue, with one watcher thread
 * that gives up reads that show no sign of life. Submit queues a Job under the state mutex. A
 * worker moves the job to running, probes it unlocked, then settles it and delivers its outcome
 * unless Cancel or the watcher settled it first. The watcher marks a silent job abandoned, cancels
 * its guard, delivers a refusal and starts a replacement worker. Every thread holds the state
 * through a shared pointer, so a worker stuck in a read keeps it alive after the pool is
 * destroyed.
 */
#include "platform/media/probe_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/read_guard.h"

namespace tessary {

namespace {

// Shared by the queue, the running list and the watcher; settled and abandoned are read and
// written only under State::mutex.
struct Job {
    std::uint64_t id = 0;
    std::string path;
    ReadGuard guard;
    bool settled = false;    // delivered, cancelled or given up: nothing more is said of it
    bool abandoned = false;  // its thread was left to it
};

}  // namespace

struct ProbePool::State : std::enable_shared_from_this<ProbePool::State> {
    mutable std::mutex mutex;
    std::condition_variable wake;     // a job was queued, or the pool closes
    std::condition_variable changed;  // a thread ended
    std::deque<std::shared_ptr<Job>> queue;
    std::vector<std::shared_ptr<Job>> running;
    std::uint64_t nextId = 1;
    // Submitted jobs not yet settled; Pending() reports this count.
    int pending = 0;
    // The watcher is counted too (the constructor adds it), so this reaches 0 only once the
    // watcher and every worker that was not abandoned have ended.
    int threads = 0;  // threads that are not left to a stuck read
    bool closing = false;
    std::chrono::milliseconds deadline{0};

    std::mutex doneMutex;  // held while an outcome is delivered
    Done done;

    // Serialised by doneMutex, so outcomes never overlap, and the destructor's reset of done waits
    // for a delivery already in progress.
    void Deliver(ProbeOutcome outcome) {
        std::lock_guard lock(doneMutex);
        if (done) done(std::move(outcome));
    }
    // Under mutex: one delivery fewer to wait for.
    void Settle(Job& job) {
        // Keeps pending from being counted down twice when, for example, Cancel and then the
        // watcher both reach the same job.
        if (job.settled) return;
        job.settled = true;
        --pending;
    }
    void StartThread() {
        ++threads;
        // The thread owns a shared_ptr to the state, so State must already be held by a shared_ptr
        // when this runs, or shared_from_this fails.
        std::thread([self = shared_from_this()] { self->Work(); }).detach();
    }
    void Work();
    void Watch();
};

void ProbePool::State::Work() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return closing || !queue.empty(); });
        if (closing) break;
        std::shared_ptr<Job> job = std::move(queue.front());
        queue.pop_front();
        running.push_back(job);
        // Restarts the silence clock as the read begins; the guard was built at Submit, possibly
        // long before, while the job waited in the queue.
        job->guard.NoteSign();
        lock.unlock();

        ProbeOutcome outcome;
        outcome.id = job->id;
        outcome.path = job->path;
        {
            Probe probe;
            outcome.ok = probe.Open(job->path, &job->guard);
            if (outcome.ok) {
                outcome.facts = probe.Facts();
            } else {
                outcome.reason = RefusalReason(probe.Error());
                outcome.detail = probe.ErrorText();
            }
        }

        lock.lock();
        std::erase(running, job);
        // The watcher has already counted this thread out and started a replacement, so the thread
        // ends without touching threads, and its outcome is dropped.
        if (job->abandoned) return;  // another thread has taken this one's place
        // Cancelled, or refused by the watcher, in the meantime: nothing is delivered, and the
        // lock stays held for the next wait.
        if (job->settled) continue;
        Settle(*job);
        // Delivered without the state mutex, so a slow callback does not hold up Submit, Cancel or
        // the watcher.
        lock.unlock();
        Deliver(std::move(outcome));
        lock.lock();
    }
    --threads;
    changed.notify_all();
}

void ProbePool::State::Watch() {
    std::unique_lock lock(mutex);
    // Checks for silence at one eighth of the deadline, kept within 10 to 250 ms: a 15000 ms
    // deadline gives 250 ms, and a 400 ms deadline gives 50 ms.
    const auto tick = std::clamp<std::chrono::milliseconds>(deadline / 8, std::chrono::milliseconds(10),
                                                            std::chrono::milliseconds(250));
    while (!closing) {
        wake.wait_for(lock, tick);
        if (closing) break;
        const ReadGuard::Clock::time_point now = ReadGuard::Clock::now();
        std::vector<ProbeOutcome> refused;
        for (const std::shared_ptr<Job>& job : running) {
            if (job->abandoned || now - job->guard.LastSign() < deadline) continue;
            // No sign of life for the whole deadline: the read is given up
            // and its thread left to it.
            job->abandoned = true;
            job->guard.Cancel();
            // The stuck thread stops counting, so the destructor does not wait for it; the
            // replacement started below takes its place.
            --threads;
            if (!job->settled) {
                Settle(*job);
                ProbeOutcome outcome;
                outcome.id = job->id;
                outcome.path = job->path;
                outcome.reason = kFileDoesNotAnswer;
                refused.push_back(std::move(outcome));
            }
            StartThread();
        }
        if (refused.empty()) continue;
        lock.unlock();
        // Refusals are delivered after unlocking, just like the workers' outcomes.
        for (ProbeOutcome& outcome : refused) Deliver(std::move(outcome));
        lock.lock();
    }
    --threads;
    changed.notify_all();
}

ProbePool::ProbePool(int threads, std::chrono::milliseconds deadline, Done done)
    : state_(std::make_shared<State>()) {
    std::lock_guard lock(state_->mutex);
    state_->deadline = deadline;
    state_->done = std::move(done);
    // At least one worker is started, even when threads is zero or negative.
    for (int i = 0; i < std::max(threads, 1); ++i) state_->StartThread();
    // Counts the watcher, which decrements threads when it ends.
    ++state_->threads;
    std::thread([self = state_] { self->Watch(); }).detach();
}

ProbePool::~ProbePool() {
    {
        std::unique_lock lock(state_->mutex);
        state_->closing = true;
        // Queued jobs are dropped without being settled or delivered.
        state_->queue.clear();
        for (const std::shared_ptr<Job>& job : state_->running) job->guard.Cancel();
        state_->wake.notify_all();
        // Reads that are asked end within a moment; one stuck in the system
        // does not, and is not waited for (its thread keeps the state alive).
        state_->changed.wait_for(lock, std::chrono::milliseconds(500), [&] {
            return std::all_of(state_->running.begin(), state_->running.end(),
                               [](const std::shared_ptr<Job>& job) { return job->abandoned; }) ||
                   state_->threads == 0;
        });
    }
    std::lock_guard lock(state_->doneMutex);
    // Cleared under doneMutex: a delivery already running finishes first, and any later one finds
    // done empty and delivers nothing.
    state_->done = nullptr;
}

std::uint64_t ProbePool::Submit(const std::string& path) {
    auto job = std::make_shared<Job>();
    job->path = path;
    std::lock_guard lock(state_->mutex);
    job->id = state_->nextId++;
    ++state_->pending;
    state_->queue.push_back(job);
    state_->wake.notify_all();
    return job->id;
}

// A queued job is settled and removed outright. A running one is settled before its guard is
// cancelled, so its worker comes back, sees it settled, and delivers nothing.
void ProbePool::Cancel(std::uint64_t id) {
    std::lock_guard lock(state_->mutex);
    for (auto it = state_->queue.begin(); it != state_->queue.end(); ++it) {
        if ((*it)->id != id) continue;
        state_->Settle(**it);
        state_->queue.erase(it);
        return;
    }
    for (const std::shared_ptr<Job>& job : state_->running) {
        if (job->id != id) continue;
        state_->Settle(*job);
        job->guard.Cancel();
    }
}

void ProbePool::CancelAll() {
    std::lock_guard lock(state_->mutex);
    for (const std::shared_ptr<Job>& job : state_->queue) state_->Settle(*job);
    state_->queue.clear();
    for (const std::shared_ptr<Job>& job : state_->running) {
        state_->Settle(*job);
        job->guard.Cancel();
    }
}

int ProbePool::Pending() const {
    std::lock_guard lock(state_->mutex);
    return state_->pending;
}

// Builds a one-worker pool and blocks until its single outcome arrives, either the read's own
// result or the watcher's refusal; the pool is destroyed on return.
ProbeOutcome ProbeWithDeadline(const std::string& path, std::chrono::milliseconds deadline) {
    auto promise = std::make_shared<std::promise<ProbeOutcome>>();
    std::future<ProbeOutcome> future = promise->get_future();
    // The promise is held by a shared pointer, so the callback's copy keeps it alive.
    ProbePool pool(1, deadline, [promise](ProbeOutcome outcome) { promise->set_value(std::move(outcome)); });
    pool.Submit(path);
    return future.get();
}

}  // namespace tessary
