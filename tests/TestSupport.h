#pragma once
// Small aids shared by the tests.

#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include <sys/resource.h>

#include "platform/Text.h"

namespace tamarack {

// A fresh temporary directory for one test, removed with everything in it.
class TTempDir {
public:
    TTempDir()
    {
        std::random_device random;
        FPath = std::filesystem::temp_directory_path()
            / ("tamarack-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(FPath);
    }
    ~TTempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    // The path of Name inside the directory, as the engine spells paths.
    String operator/(const std::string& Name) const { return Utf8ToUtf16((FPath / Name).string()); }

private:
    std::filesystem::path FPath;
};

// The message of the E that Action raises; empty when it raises nothing.
template <class E>
String MessageOf(const std::function<void()>& Action)
{
    try {
        Action();
    } catch (const E& error) {
        return error.Message();
    }
    return String();
}

// Bytes that do not compress, the same on every run.
inline std::string NoiseBytes(size_t Count)
{
    std::string out(Count, '\0');
    uint32_t state = 2463534242u;
    for (char& c : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = char(state);
    }
    return out;
}

// Lowers the largest file this process may write while alive: writes past
// it fail with "File too large", as on a full disk.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FSaved;
        limit.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FSaved{};
    void (*FOldHandler)(int) = nullptr;
};

} // namespace tamarack
