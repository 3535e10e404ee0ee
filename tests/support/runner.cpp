// What the runners of both PC systems share: the scratch palmtop's files and the
// comparison of bytes. runner_linux.cpp and runner_win32.cpp run the program.
#include "support/runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // When one string is the beginning of the other, the loop stops at the shorter one's length,
    // and that side of the message then shows no bytes.
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        at++;
    auto show = [](const std::string& s, size_t at) {
        std::ostringstream out;
        out << std::hex;
        for (size_t i = at; i < s.size() && i < at + 8; i++)
            out << ' ' << static_cast<int>(static_cast<unsigned char>(s[i]));
        return out.str();
    };
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at offset " << at << ":" << show(actual, at)
                                         << " instead of" << show(expected, at);
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so callers that must tell it from an
    // empty file need Exists as well.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Missing folders on the way are made first, since opening the stream would not create them.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The scratch palmtop's files by their own paths (on Windows \\?\ paths), so that a file
// named NUL or CON is a file in its folder there too, never a device.
void Scratch::Write(const std::string& path, const std::string& bytes) const
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(Own(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Scratch::Write(const std::string& path, const std::vector<unsigned char>& bytes) const
{
    Write(path, std::string(bytes.begin(), bytes.end()));
}

std::string Scratch::Read(const std::string& path) const
{
    return ReadFile(Own(path));
}

bool Scratch::Exists(const std::string& path) const
{
    return fs::exists(path);
}


void WriteAt(const std::string& path, uint64_t offset, const std::string& bytes)
{
    // Opening for both reading and writing keeps the present contents, and fails if the file does
    // not exist; the check at the end reports that as a test failure without stopping the test.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(file.good()) << "writing " << path;
}

std::string Scratch::Shown(const std::string& path) const
{
    std::string own = Own(path);
    if (own.compare(0, 4, "\\\\?\\") == 0 && own.size() > 5 && own[5] == ':')
        return own.substr(4);
    return own;
}
