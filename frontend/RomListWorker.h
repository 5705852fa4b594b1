#pragma once

#include "platform/FolderListing.h"
#include "platform/TextList.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>


namespace ludora {

// Builds games lists (ListRomFiles) on a thread of its
// own, one at a time, so that keys keep moving the systems list while a big
// folder is read. A newer request cancels the one under way: only the newest
// request ever yields a result. The thread never changes the current folder:
// a relative folder is resolved against the current folder at Start(), and
// the result carries the folder read, for the thread that shows it.
class RomListWorker : public QObject {
    Q_OBJECT
public:
    struct Result {
        quint64 id = 0;
        bool ok = false;
        platform::TextList names; // sorted
        platform::Folder folder;  // the folder read, valid when ok
    };

    explicit RomListWorker(QObject* parent = nullptr);
    ~RomListWorker() override;

    // Cancels whatever is pending or running; returns the new request's id.
    quint64 Start(const QString& folder, const QString& extensionList);
    // True once the request's result is in (or it was superseded).
    bool Finished(quint64 id) const;
    // Blocks until request id ends; its result, or nullopt when superseded.
    std::optional<Result> Take(quint64 id);

signals:
    // Emitted from the worker thread whenever a result comes in.
    void ResultReady();

private:
    struct Request {
        quint64 id;
        QString folder;
        QString extensionList;
        platform::Folder base;
    };
    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_request;
    std::optional<Result> m_result;
    // Written under m_mutex, read without it: the caller's checks while a
    // listing runs must not wait for the listing thread to let go of the lock.
    std::atomic<quint64> m_latest = 0;
    std::atomic<quint64> m_resultId = 0; // of m_result, 0 when empty
    std::shared_ptr<std::atomic<bool>> m_cancel; // of the request under way
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace ludora
