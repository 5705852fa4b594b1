#pragma once

#include "frontend/RomListWorker.h"
#include "platform/FolderListing.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace ludora {

// What a system's games are read from, as its row gives them.
struct ListingSource {
    QString folder;
    QString extensionList;
    bool operator==(const ListingSource&) const = default;
};

// The games read ahead, before the window showed, and what from.
struct EarlyRead {
    ListingSource source;
    // The folder when it was read; nullopt when it could not be looked at.
    std::optional<platform::FolderStamp> stamp;
};

// Whether the early read may be shown for the system current now (nullopt:
// none): the same folder and extension list, and the folder still as it was.
// A folder that could not be stamped then or now never counts as unchanged.
bool EarlyReadStillHolds(const EarlyRead& early, const std::optional<ListingSource>& now,
                         const std::optional<platform::FolderStamp>& stampNow);

// The games listings of the systems list: the listing thread, the newest
// listing asked for and not yet taken, and the early read. What is shown,
// and when, is the form's.
class GamesListing : public QObject {
    Q_OBJECT
public:
    GamesListing();
    // Stops the listing thread; nothing is posted afterwards.
    ~GamesListing() override;
    GamesListing(const GamesListing&) = delete;
    GamesListing& operator=(const GamesListing&) = delete;

    // Starts reading a system's games; a listing not yet taken is superseded.
    void Start(const ListingSource& source);
    // Starts the first system's listing before the window shows, and notes
    // the folder's stamp for TakeEarlyRead.
    void StartEarly(const ListingSource& source);
    // Whether a listing is pending and the early read still holds for the
    // system current now, so the pending listing may be shown without a
    // second read. Asked once, at the show: the early read is forgotten
    // either way.
    bool TakeEarlyRead(const std::optional<ListingSource>& now);

    // The newest listing asked for and not yet taken.
    std::optional<quint64> Pending() const { return m_pending; }
    // True once listing id's result is in (or it was superseded).
    bool Finished(quint64 id) const;
    // Blocks until listing id ends; its result, or nullopt when superseded.
    // Listing id is no longer pending afterwards.
    std::optional<RomListWorker::Result> Take(quint64 id);

signals:
    // The pending listing's result is in and may be taken without waiting;
    // emitted from the event loop of the thread that made this object.
    void Ready(quint64 id);

private:
    std::unique_ptr<RomListWorker> m_worker;
    std::optional<quint64> m_pending;
    struct Early {
        EarlyRead read;
        QString where; // the folder as the listing found it
    };
    std::optional<Early> m_early;
};

} // namespace ludora
