// The games listing without an X server: the rule that lets the games read
// before the window showed stand in for a second read, as a table, then the
// listing over real folders.
#include "frontend/GamesListing.h"
#include "tests/support/ArchiveFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace ludora;
using namespace ludora::test;
using platform::FolderStamp;

namespace {

// The table pins down EarlyReadStillHolds for one early read of roms taken with stamp. It holds
// only when the source now equals roms exactly, with no folding of a trailing "/" or of letter
// case. The folder must also have a stamp both then and now, with every field equal.
TEST(EarlyReadRule, HoldsOnlyForTheSameFolderAndListWhileTheFolderIsUnchanged) {
    const ListingSource roms{"/roms/snes/", "*.smc;*.sfc"};
    const FolderStamp stamp{2049, 131, 1700000000, 5000};
    // changed returns a copy of stamp with one field raised by one, so each row varies a single
    // field; the generic lambda takes a pointer to any FolderStamp member of integer type.
    auto changed = [&](auto FolderStamp::*field) {
        FolderStamp other = stamp;
        ++(other.*field);
        return other;
    };
    struct Case {
        const char* name;
        std::optional<FolderStamp> stampThen;
        std::optional<ListingSource> now;
        std::optional<FolderStamp> stampNow;
        bool holds;
    };
    // A missing stamp on either side never holds, even when both are missing, so an unreadable
    // folder cannot pass as unchanged.
    const Case cases[] = {
        {"unchanged", stamp, roms, stamp, true},
        {"entries changed since", stamp, roms, changed(&FolderStamp::changedNsec), false},
        {"a second later", stamp, roms, changed(&FolderStamp::changedSec), false},
        {"folder replaced", stamp, roms, changed(&FolderStamp::inode), false},
        {"another disk mounted there", stamp, roms, changed(&FolderStamp::device), false},
        {"folder gone since", stamp, roms, std::nullopt, false},
        {"folder unreadable then and now", std::nullopt, roms, std::nullopt, false},
        {"folder unreadable then only", std::nullopt, roms, stamp, false},
        {"another folder now", stamp, ListingSource{"/roms/nes/", roms.extensionList}, stamp, false},
        {"same folder written otherwise", stamp, ListingSource{"/roms/snes", roms.extensionList}, stamp, false},
        {"another extension list", stamp, ListingSource{roms.folder, "*.smc"}, stamp, false},
        {"extension list in other case", stamp, ListingSource{roms.folder, "*.SMC;*.SFC"}, stamp, false},
        {"no system now", stamp, std::nullopt, stamp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every early read is of roms; only the stamp then, the source now and the stamp now vary
        // per case.
        EXPECT_EQ(EarlyReadStillHolds(EarlyRead{roms, c.stampThen}, c.now, c.stampNow), c.holds);
    }
}

// StartEarly begins a read; TakeEarlyRead, given the source current at the show, says whether that
// read may be shown, and returns true at most once. The read stays pending in every case until
// Take with its id returns the result.
TEST(GamesListing, TheEarlyReadIsShownOnceAndOnlyWhileItsFolderIsUnchanged) {
    struct Case {
        const char* name;
        bool replaceFolder;    // by another folder with the same entries
        const char* systemNow; // folder of the system current at the show
        bool shown;
    };
    const Case cases[] = {
        {"unchanged", false, "snes/", true},
        {"folder replaced", true, "snes/", false},
        {"another system now", false, "nes/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir roms;
        ASSERT_TRUE(roms.isValid());
        const QString base = roms.path() + "/";
        MakeFiles(base + "snes/", {"b.smc", "a.smc", "c.txt"});
        MakeFiles(base + "nes/", {"n.nes"});
        GamesListing listing;
        // Only "*.smc" is given, so c.txt must not appear in the result.
        listing.StartEarly({base + "snes/", "*.smc"});
        ASSERT_TRUE(listing.Pending());
        if (c.replaceFolder) {
            // Made beside it first, so it cannot get the old folder's inode.
            MakeFiles(base + "new/", {"b.smc", "a.smc", "c.txt"});
            ASSERT_TRUE(QDir(base + "snes/").removeRecursively());
            // The folder at the old path now has a new inode, which makes its stamp differ
            // although the path and entries are the same.
            ASSERT_TRUE(QDir().rename(base + "new", base + "snes"));
        }
        EXPECT_EQ(listing.TakeEarlyRead(ListingSource{base + c.systemNow, "*.smc"}), c.shown);
        // Asking a second time with the same source returns false, even after a first answer of
        // true.
        EXPECT_FALSE(listing.TakeEarlyRead(ListingSource{base + c.systemNow, "*.smc"})) << "asked once";
        const std::optional<quint64> id = listing.Pending();
        ASSERT_TRUE(id) << "the read stays pending either way";
        // Taking by the pending id yields a result in every case, after which nothing is pending.
        std::optional<RomListWorker::Result> result = listing.Take(*id);
        ASSERT_TRUE(result);
        // Only a read that stands is looked into: a replaced folder may have gone from under it.
        if (c.shown) {
            // The names come back sorted although b.smc was listed first, and c.txt is left out by
            // the pattern.
            EXPECT_EQ(result->names.ToStringList(), (QStringList{"a.smc", "b.smc"}));
        }
        EXPECT_FALSE(listing.Pending()) << "taken";
    }
}

// Starting while a listing is pending gives a new id. The old id then counts as finished and Take
// on it returns nothing, so only the latest listing's result is ever delivered.
TEST(GamesListing, ANewerListingSupersedesTheOnePending) {
    QTemporaryDir roms;
    ASSERT_TRUE(roms.isValid());
    const QString base = roms.path() + "/";
    MakeFiles(base + "snes/", {"a.smc"});
    MakeFiles(base + "nes/", {"n.nes"});
    GamesListing listing;
    listing.Start({base + "snes/", "*.smc"});
    const quint64 first = *listing.Pending();
    listing.Start({base + "nes/", "*.nes"});
    const quint64 second = *listing.Pending();
    EXPECT_NE(first, second);
    EXPECT_TRUE(listing.Finished(first)) << "a superseded listing is over";
    EXPECT_FALSE(listing.Take(first)) << "and yields nothing";
    EXPECT_EQ(listing.Pending(), second);
    std::optional<RomListWorker::Result> result = listing.Take(second);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->names.ToStringList(), (QStringList{"n.nes"}));
}

} // namespace

// No widgets are made here, so a QCoreApplication is enough.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The listing thread's wake-up is posted to this thread's event queue.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
