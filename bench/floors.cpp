// Two lower bounds for the time of a whole scan of a rate page on the host, for
// bench/grep_run.sh to set beside the program and grep:
//   floors automaton FILE      the page read in 64 KB blocks, each byte one table load
//                              that depends on the one before (the scanner's step loop,
//                              with nothing else done)
//   floors skip FILE TEXTS     a Horspool skip over the page for the texts of the file
//                              TEXTS (one a line) in either case, their candidates
//                              counted but never checked
// Each prints a count so that the work cannot be left out.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const size_t BlockSize = 65536;
uint8_t block[BlockSize];

template <typename Scan>
bool ReadBlocks(const char* path, Scan scan)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return false;
    for (;;) {
        ssize_t n = read(fd, block, BlockSize);
        if (n <= 0)
            break;
        scan(static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

int RunAutomaton(const char* path)
{
    static uint8_t next[64 * 256];
    for (int b = 0; b < 256; b++)
        next[b] = b == 'Z' ? 1 : 0;
    for (int s = 1; s < 64; s++)
        std::memcpy(next + s * 256, next, 256);
    unsigned state = 0;
    unsigned long visits = 0;
    if (!ReadBlocks(path, [&](size_t n) {
            for (size_t i = 0; i < n; i++) {
                state = next[(state << 8) | block[i]];
                visits += state;
            }
        }))
        return 2;
    std::printf("%lu steps into state 1\n", visits);
    return 0;
}

int RunSkip(const char* path, const char* textsPath)
{
    std::vector<std::string> texts;
    std::ifstream in(textsPath);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            texts.push_back(line);
    if (texts.empty())
        return 2;
    size_t shortest = texts[0].size();
    for (const std::string& t : texts)
        shortest = std::min(shortest, t.size());
    uint8_t shift[256];
    std::memset(shift, static_cast<int>(shortest), sizeof shift);
    for (const std::string& t : texts)
        for (size_t j = 0; j < shortest; j++) {
            uint8_t s = static_cast<uint8_t>(shortest - 1 - j);
            for (int c : {std::toupper(static_cast<unsigned char>(t[j])), std::tolower(static_cast<unsigned char>(t[j]))})
                shift[c] = std::min(shift[c], s);
        }
    unsigned long candidates = 0;
    if (!ReadBlocks(path, [&](size_t n) {
            size_t i = shortest - 1;
            while (i < n) {
                unsigned s = shift[block[i]];
                candidates += s == 0;
                i += s + (s == 0);
            }
        }))
        return 2;
    std::printf("%lu candidates\n", candidates);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "automaton") == 0)
        return RunAutomaton(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "skip") == 0)
        return RunSkip(argv[2], argv[3]);
    std::fprintf(stderr, "usage: floors automaton FILE | floors skip FILE TEXTS\n");
    return 2;
}
