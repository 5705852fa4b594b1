/*
 * Checks that DecodeFileName and EncodeFileName turn any byte string into a QString and back
 * without loss, including bytes that are not valid UTF-8, and that valid UTF-8 decodes as ordinary
 * text.
 */
#include "platform/FileNames.h"

#include <gtest/gtest.h>

using ludora::platform::DecodeFileName;
using ludora::platform::EncodeFileName;

TEST(FileNames, RoundTripsEveryByteSequence) {
    const QByteArray cases[] = {
        "plain.smc",
        "Super Game (E).smc",
        "caf\xc3\xa9.sfc",           // valid UTF-8
        "bad\xff\xfe.smc",           // invalid bytes
        "half\xc3.smc",              // truncated sequence
        "\xed\xa0\x80surrogate.smc", // encoded surrogate is not text
        "\xc0\xafoverlong",          // overlong slash
        "emoji\xf0\x9f\x8e\xae.7z",
    };
    // The hex dump names the failing case, since its bytes may not print.
    for (const QByteArray& bytes : cases)
        EXPECT_EQ(EncodeFileName(DecodeFileName(bytes)), bytes) << bytes.toHex().constData();
}

TEST(FileNames, ValidNamesDecodeAsText) {
    EXPECT_EQ(DecodeFileName("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(EncodeFileName(QString::fromUtf8("\xf0\x9f\x8e\xae")), QByteArray("\xf0\x9f\x8e\xae"));
}
