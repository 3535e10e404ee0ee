// Shared by the fuzz targets: a scratch drive C: and runs of code whose ends are trapped.
#pragma once

#include "platform/sim/sim.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// A folder standing for drive C:, made once per process and removed at its exit.
inline const std::string& ScratchDrive()
{
    static std::string drive = [] {
        char pattern[] = "/tmp/kambio-fuzz-XXXXXX";
        std::string made = mkdtemp(pattern);
        static std::string removed;
        removed = made;
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        std::string command = "mkdir -p " + made + "/_dat";
        if (system(command.c_str()) != 0)
            abort();
        setenv("KAMBIO_DRIVE_C", made.c_str(), 1);
        SimSetConsoleInput("");   // an error report's key wait never blocks
        return made;
    }();
    return drive;
}

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        abort();
    if (size > 0 && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
}

inline std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    fclose(file);
    return bytes;
}

// The configuration file's white space: tab, line feed, vertical tab, form feed, carriage
// return and space.
inline bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text without white space at its ends.
inline std::string Trim(const std::string& text)
{
    size_t from = 0, to = text.size();
    while (from < to && IsSpace(text[from]))
        from++;
    while (to > from && IsSpace(text[to - 1]))
        to--;
    return text.substr(from, to - from);
}

// Runs body; an end of the run (an error report) comes back here. Gives true when body
// returned, false when the run ended.
template <typename Body>
bool RunTrapped(Body body)
{
    static jmp_buf trap;
    SimTrapEndProcess(&trap);
    if (setjmp(trap) != 0) {
        SimTrapEndProcess(nullptr);
        return false;
    }
    body();
    SimTrapEndProcess(nullptr);
    return true;
}
