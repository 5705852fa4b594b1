/*
 * Runs listings on one thread fed through a single request slot. Start overwrites the slot,
 * cancels the listing under way and raises m_latest. Run empties the slot and lists with the lock
 * let go. It keeps the result only if its id is still m_latest. Take waits on the same condition
 * variable until its id is superseded or its result is in, then moves that result out.
 */
#include "frontend/RomListWorker.h"

#include "frontend/uFileFind.h"

#include <exception>

namespace ludora {

RomListWorker::RomListWorker(QObject* parent) : QObject(parent) {
    // The thread starts in the constructor body, after every member is initialised, so Run's first
    // lock finds them ready.
    m_thread = std::thread([this] { Run(); });
}

RomListWorker::~RomListWorker() {
    {
        std::lock_guard lock(m_mutex);
        // Setting quit under the lock means Run either sees it before waiting or is woken by the
        // notify. The cancel flag asks a running listing to stop, so join need not wait out a big
        // folder.
        m_quit = true;
        if (m_cancel)
            m_cancel->store(true);
    }
    m_wake.notify_all();
    m_thread.join();
}

quint64 RomListWorker::Start(const QString& folder, const QString& extensionList) {
    quint64 id;
    {
        std::lock_guard lock(m_mutex);
        // Ids count from 1, so 0 in m_resultId can mean no result.
        id = m_latest + 1;
        // The current folder is captured here, on the caller's thread, because the listing thread
        // never reads it.
        m_request = Request{id, folder, extensionList, platform::Folder::Current()};
        // An older result not yet taken is dropped; its Take would give nullopt anyway, as its id
        // is no longer m_latest.
        m_result.reset();
        m_resultId = 0;
        m_latest = id;
        if (m_cancel)
            m_cancel->store(true, std::memory_order_relaxed);
    }
    // Woken after the unlock, the listing thread does not start by waiting for it.
    m_wake.notify_all();
    return id;
}

bool RomListWorker::Finished(quint64 id) const {
    // This reads no lock. With m_latest at 5, id 4 gives true (superseded), and id 5 gives true
    // only once Run has stored result 5.
    return id != m_latest || m_resultId == id;
}

std::optional<RomListWorker::Result> RomListWorker::Take(quint64 id) {
    std::unique_lock lock(m_mutex);
    // Run wakes this after storing a result, and Start wakes it when a newer request supersedes
    // id.
    m_wake.wait(lock, [&] { return id != m_latest || (m_result && m_result->id == id); });
    if (id != m_latest)
        return std::nullopt;
    std::optional<Result> result = std::move(m_result);
    m_result.reset();
    m_resultId = 0;
    return result;
}

void RomListWorker::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_quit || m_request.has_value(); });
        if (m_quit)
            return;
        Request request = std::move(*m_request);
        m_request.reset();
        // Each listing gets a fresh shared flag. Start can set it through m_cancel while the
        // listing reads its own copy, which outlives m_cancel.reset().
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        m_cancel = cancel;
        lock.unlock();

        Result result{request.id, false, {}, {}};
        bool cancelled = false;
        try {
            result.folder =
                ListRomFiles(request.base, request.folder, request.extensionList, result.names, cancel.get());
            result.ok = true;
        } catch (const ListingCancelled&) {
            cancelled = true;
        } catch (const std::exception&) {
            // A failed listing still yields a result, with ok false and no names, so a Take for it
            // does not wait forever.
            result.names = {};
        }

        lock.lock();
        m_cancel.reset();
        // A cancelled or superseded listing stores nothing. The newer request already sits in the
        // slot, so the next wait returns at once.
        if (cancelled || request.id != m_latest)
            continue;
        m_result = std::move(result);
        m_resultId = request.id;
        // The lock is let go before notifying and emitting, so the woken Take and the signal's
        // receivers do not block on it.
        lock.unlock();
        m_wake.notify_all();
        emit ResultReady();
        lock.lock();
    }
}

} // namespace ludora
