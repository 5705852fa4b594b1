// Listing a solid 7z set of 1,000 small members and extracting its last
// member through the archive component, against the 7z command on the same
// archive in the same run.

#include "platform/SevenZip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy; with the 15 recorded runs the index is 7, the true middle, and for an even
// count it takes the upper of the two middle values.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// True only when 7z, run in folder with its output discarded, ends normally with code 0 within 120
// s.
bool RunTool(const QString& folder, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start("7z", args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString root = dir.path() + "/";
    const QString src = root + "src/";
    QDir().mkpath(src);

    // ROM-sized noise: a few KiB each, compressible like real cartridge dumps.
    constexpr int members = 1000;
    // The fixed seed writes the same members every run: sizes of 2048 to 8191 bytes, each byte 0
    // to 15 so the data compresses.
    std::mt19937 rng(7);
    for (int i = 0; i < members; ++i) {
        QByteArray content(2048 + static_cast<int>(rng() % 6144), '\0');
        for (char& c : content)
            c = static_cast<char>(rng() % 16);
        // Four-digit zero padding (7 gives "Game 0007 (E).smc") keeps name order equal to number
        // order, so member 999 is last.
        QFile f(src + QString("Game %1 (E).smc").arg(i, 4, 10, QChar('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return 1;
    }
    const QString archive = root + "set.7z";
    // -ms=on makes the archive solid, so reaching the last member means decoding all before it.
    if (!RunTool(src, {"a", "-bd", "-ms=on", "-m0=lzma2", archive, "*"})) {
        std::fprintf(stderr, "7z a failed\n");
        return 1;
    }
    const QString last = QString("Game %1 (E).smc").arg(members - 1, 4, 10, QChar('0'));

    std::vector<double> listOurs, listTool, extractOurs, extractTool;
    qsizetype listed = 0;
    bool extracted = true;
    // Runs from -1 to 14 give 16 passes; only the 15 from 0 on are recorded.
    for (int rep = -1; rep < 15; ++rep) { // rep -1 warms the caches
        const QString out = root + "out" + QString::number(rep);
        const QString toolOut = root + "tool" + QString::number(rep);
        QDir().mkpath(toolOut);

        // Ours: loading the library is part of every picker opening.
        auto t0 = Clock::now();
        {
            // A fresh component per pass, so each listing pays for loading the library inside t0
            // to t1.
            ludora::platform::TSevenZip zip(ludora::platform::TSevenZip::LibraryCandidates(root));
            zip.SZFileName = archive;
            zip.List();
            listed = zip.Files.size();
        }
        auto t1 = Clock::now();
        if (!RunTool(root, {"l", "-bd", archive}))
            return 1;
        auto t2 = Clock::now();

        // Taken apart from t2 so the extraction timings start after the 7z listing has finished.
        const auto t3 = Clock::now();
        {
            ludora::platform::TSevenZip zip(ludora::platform::TSevenZip::LibraryCandidates(root));
            zip.SZFileName = archive;
            zip.ExtrBaseDir = out;
            zip.ExtractOptions |= ludora::platform::TSevenZip::ExtractOverwrite;
            // The component is given the member's index as text, "999" here, while 7z e below is
            // given its name.
            zip.Files = {QString::number(members - 1)};
            // Folded across passes, so one failed extraction in any pass leaves this false.
            extracted = zip.Extract() && extracted;
        }
        const auto t4 = Clock::now();
        if (!RunTool(toolOut, {"e", "-bd", "-y", archive, last}))
            return 1;
        const auto t5 = Clock::now();
        // The two tools' copies of the last member must have the same size.
        extracted = extracted && QFile(out + "/" + last).size() == QFile(toolOut + "/" + last).size();
        if (rep >= 0) {
            listOurs.push_back(Ms(t1 - t0));
            listTool.push_back(Ms(t2 - t1));
            extractOurs.push_back(Ms(t4 - t3));
            extractTool.push_back(Ms(t5 - t4));
        }
    }
    const double lo = Median(listOurs), lt = Median(listTool);
    const double eo = Median(extractOurs), et = Median(extractTool);
    std::printf("solid 7z, %d members (%lld listed), %lld bytes\n", members, static_cast<long long>(listed),
                static_cast<long long>(QFile(archive).size()));
    // A ratio under 1 means the component was faster than the 7z command.
    std::printf("list:            TSevenZip %8.2f ms, 7z l %8.2f ms, ratio %.2f (target <= 0.5)\n", lo, lt, lo / lt);
    std::printf("extract last:    TSevenZip %8.2f ms, 7z e %8.2f ms, ratio %.2f (target <= 1.0)%s\n", eo, et, eo / et,
                extracted ? "" : "  [EXTRACTION MISMATCH]");
    // Timings do not change the exit code; only the extraction check and a full listing of 1000
    // members do.
    return extracted && listed == members ? 0 : 1;
}
