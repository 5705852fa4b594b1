// Rebuild of the games list (listing + the list control's sort) against a
// bare C version on the same folder, in the same run.

#include "baseline_listroms.h"
#include "uFileFind.h"

#include <QByteArray>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kWords[] = {"Super", "Mega",   "Dragon", "Quest",  "Street", "Fighter", "Kart",  "Star",
                              "Fox",   "Metal",  "Zero",   "Legend", "Castle", "Island",  "Racer", "Soccer",
                              "Night", "Shadow", "Bomber", "Puzzle", "Tennis", "Galaxy",  "Ninja", "Turbo"};
const char* const kRegions[] = {"(U)", "(E)", "(J)", "(U) [!]", "(E) (M5)", "(J) [T+Eng]"};
// Three of these match the masks (plus .7z); the rest are the clutter of a
// real ROM folder.
const char* const kExtensions[] = {".smc", ".SFC", ".zip", ".7z", ".txt", ".nfo", ".png", ".Smc"};

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
    return remove(path);
}

std::string MakeFolder(int files) {
    std::string tmpl =
        (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) + "/bench_listroms-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    std::mt19937 rng(files);
    auto pick = [&](auto& array) { return array[rng() % std::size(array)]; };
    for (int i = 0; i < files; ++i) {
        std::string name = std::string(pick(kWords)) + " " + pick(kWords);
        if (rng() % 3 == 0)
            name += std::string(" ") + pick(kWords);
        name += " " + std::to_string(i) + " " + pick(kRegions) + pick(kExtensions);
        const int fd = open((tmpl + "/" + name).c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
        if (fd < 0) {
            std::perror(name.c_str());
            std::exit(1);
        }
        close(fd);
    }
    return tmpl + "/";
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    // Optional locale name for the sort (the machine may only offer C).
    if (argc > 1)
        QLocale::setDefault(QLocale(QString::fromLocal8Bit(argv[1])));
    std::printf("sort locale: %s\n", qPrintable(QLocale().name()));

    const QString extensionList = QStringLiteral("*.smc\r;*.sfc\r;*.zip\r;");
    const char* const masks[] = {"*.smc", "*.sfc", "*.zip", "*.7z"};
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return 1;

    for (const int files : {1000, 10000, 100000}) {
        const std::string folder = MakeFolder(files);
        const QString qFolder = QString::fromLocal8Bit(folder.c_str());
        const int reps = files >= 100000 ? 9 : files >= 10000 ? 15 : 31;
        std::vector<double> ours, base;
        qsizetype listed = 0;
        long baseListed = 0;
        for (int rep = -1; rep < reps; ++rep) { // rep -1 warms the caches
            {
                QStringList target;
                const auto t0 = Clock::now();
                ludora::ListRomFiles(qFolder, extensionList, target);
                ludora::SortGameNames(target);
                const auto t1 = Clock::now();
                if (rep >= 0)
                    ours.push_back(Ms(t1 - t0));
                listed = target.size();
            }
            char** names = nullptr;
            const auto t0 = Clock::now();
            baseListed = BaselineListRoms(folder.c_str(), masks, std::size(masks), &names);
            const auto t1 = Clock::now();
            if (rep >= 0)
                base.push_back(Ms(t1 - t0));
            BaselineFree(names, baseListed);
        }
        const double o = Median(ours), b = Median(base);
        std::printf("%6d files, %6lld listed: ListRomFiles+SortGameNames %8.2f ms, C baseline %8.2f ms (%ld), "
                    "ratio %.2f\n",
                    files, static_cast<long long>(listed), o, b, baseListed, o / b);
        std::fflush(stdout);
        if (chdir(cwd) != 0)
            return 1;
        nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    return 0;
}
