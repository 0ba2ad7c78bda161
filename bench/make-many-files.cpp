// Makes a tree of many tiny files fast, for the ten-million-file run (bench/many.sh): N files
// in folders of 1,000, on as many threads as there are cores. Files 10k and 10k+1 share their
// content (N/10 pairs); every other file's content is its own. Contents are 12 to 60 bytes,
// so that on ext4 with inline_data each file lives in its inode.
//
//   twinsift-make-many-files ROOT N

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {
const long kPerFolder = 1000;

std::string contentOf(long i)
{
    char buffer[80];
    if (i % 10 < 2)
        std::snprintf(buffer, sizeof buffer, "pair %ld", i / 10);
    else
        std::snprintf(buffer, sizeof buffer, "file %ld", i);
    // 12 to 60 bytes, by the index: many sizes, each shared by many files.
    std::string text(buffer);
    text.resize(12 + static_cast<size_t>((i / 10) % 49), '.');
    return text;
}

bool makeFolder(const std::string& strRoot, long iFolder, long iFiles)
{
    char name[64];
    std::snprintf(name, sizeof name, "/d%05ld", iFolder);
    const std::string strFolder = strRoot + name;
    if (::mkdir(strFolder.c_str(), 0755) != 0)
        return false;
    const int iDir = ::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY);
    if (iDir < 0)
        return false;
    bool bOk = true;
    for (long k = 0; k < iFiles && bOk; ++k) {
        const long i = iFolder * kPerFolder + k;
        char file[32];
        std::snprintf(file, sizeof file, "f%07ld", i);
        const int iFd = ::openat(iDir, file, O_WRONLY | O_CREAT | O_EXCL, 0644);
        const std::string text = contentOf(i);
        bOk = iFd >= 0 && ::write(iFd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (iFd >= 0)
            ::close(iFd);
    }
    ::close(iDir);
    return bOk;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: twinsift-make-many-files ROOT N\n");
        return 2;
    }
    const std::string strRoot = argv[1];
    const long iTotal = std::atol(argv[2]);
    const long iFolders = (iTotal + kPerFolder - 1) / kPerFolder;
    std::atomic<long> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    const unsigned iThreads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < iThreads; ++t) {
        threads.emplace_back([&] {
            for (long f = next++; f < iFolders && !failed; f = next++) {
                if (!makeFolder(strRoot, f, std::min(kPerFolder, iTotal - f * kPerFolder)))
                    failed = true;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    if (failed) {
        std::perror("twinsift-make-many-files");
        return 1;
    }
    std::printf("%ld files in %ld folders, %ld pairs\n", iTotal, iFolders, iTotal / 10);
    return 0;
}
