/*
 * Keeps the newest listing asked of the listing thread, and one read taken before the window
 * shows. The form calls Start, waits for Ready or asks Finished, then calls Take. StartEarly
 * records the folder's absolute path and stamp. TakeEarlyRead stamps that path again and compares
 * the two stamps. Take clears the pending id once it is collected.
 */
#include "frontend/GamesListing.h"

#include <QDir>

#include <utility>

namespace ludora {

bool EarlyReadStillHolds(const EarlyRead& early, const std::optional<ListingSource>& now,
                         const std::optional<platform::FolderStamp>& stampNow) {
    // early.stamp is tested first because two nullopt optionals compare equal, and a folder that
    // could not be stamped must not pass as unchanged.
    return now && early.source == *now && early.stamp && stampNow == early.stamp;
}

GamesListing::GamesListing() : m_worker(std::make_unique<RomListWorker>()) {
    // A result superseded or taken since it came in is not announced.
    connect(
        m_worker.get(), &RomListWorker::ResultReady, this,
        [this] {
            // Only this object calls the worker's Start, so m_pending is the worker's newest id.
            // Finished is then true only once that result is in, and m_pending is empty after
            // Take.
            if (m_pending && Finished(*m_pending))
                emit Ready(*m_pending);
        },
        Qt::QueuedConnection);
}

GamesListing::~GamesListing() = default;

void GamesListing::Start(const ListingSource& source) {
    m_pending = m_worker->Start(source.folder, source.extensionList);
}

void GamesListing::StartEarly(const ListingSource& source) {
    // The path is fixed against the current folder now, so the second stamp looks at the same
    // folder even if the current folder changes before the show.
    Early early{{source, std::nullopt}, QDir::current().absoluteFilePath(source.folder)};
    early.read.stamp = platform::StampFolder(early.where);
    Start(source);
    m_early = std::move(early);
}

bool GamesListing::TakeEarlyRead(const std::optional<ListingSource>& now) {
    // m_early is emptied before anything is checked, so any later call returns false.
    const std::optional<Early> early = std::exchange(m_early, std::nullopt);
    return early && m_pending && EarlyReadStillHolds(early->read, now, platform::StampFolder(early->where));
}

bool GamesListing::Finished(quint64 id) const {
    return m_worker->Finished(id);
}

std::optional<RomListWorker::Result> GamesListing::Take(quint64 id) {
    // Taking an older id leaves the newest one pending.
    if (m_pending == id)
        m_pending.reset();
    return m_worker->Take(id);
}

} // namespace ludora
