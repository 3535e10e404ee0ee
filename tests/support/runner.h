// Test support: a scratch palmtop (program folder and drive C:) and runs of the program
// in it, as a separate process or in a forked child of the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

struct RunResult {
    int status = -1;
    std::string out;    // standard output (both streams when merged)
    std::string err;    // the error stream (empty when merged)
};

class Scratch {
public:
    Scratch();
    ~Scratch();
    std::string root;      // everything lives below it
    std::string program;   // the program folder, holding a copy of the program
    std::string driveC;    // the folder that stands for drive C:

    std::string CPath(const std::string& relative) const { return driveC + "/" + relative; }
    std::string ConfigPath() const { return program + "/kambio.cfg"; }
    // A path of the test's own (below root) as the platform takes a PC path of its own,
    // and as the program's messages name its own files: on Linux as it stands, on Windows
    // as a \\?\ path with backslashes (a path with a drive letter would name the
    // palmtop's drive).
    std::string Own(const std::string& path) const;
    // The path as the program's messages show a path of its own: Own's, but without the
    // \\?\ prefix on Windows.
    std::string Shown(const std::string& path) const;
    void Write(const std::string& path, const std::string& bytes) const;
    void Write(const std::string& path, const std::vector<unsigned char>& bytes) const;
    std::string Read(const std::string& path) const;
    bool Exists(const std::string& path) const;

    // Runs the program copy with arguments; input is standard input (none: /dev/null).
    RunResult Run(const std::vector<std::string>& args = {}, const std::string* input = nullptr,
                  bool merge = false) const;
    // Runs a copy of the program put at binary (a path below root), from the folder folder.
    RunResult RunCopyAt(const std::string& binary, const std::string& folder, const std::vector<std::string>& args = {},
                        const std::string* input = nullptr) const;
    // Runs another program (a test helper) with arguments, from the scratch root, with the
    // scratch drive as KAMBIO_DRIVE_C; input is standard input (none: empty).
    RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                         const std::string* input = nullptr) const;
    // Runs body in a forked child with the scratch drive and folder in place, collecting
    // its output; the child ends with body's exit or with status 0 when body returns.
    RunResult RunChild(const std::function<void()>& body, bool merge = false, const std::string* input = nullptr) const;
};

// What a part of a run that RunChild runs does at its end, however it ends (EndPart, the
// program's end of the process, a return from the part), the last registered first: on
// Linux atexit() in the child.
void AtPartEnd(void (*action)());
// Ends the part of a run with the status, as exit() ends the child on Linux.
[[noreturn]] void EndPart(int status);

// Sets an environment variable for the part of a run that RunChild runs (in a child on
// Linux; on Windows in the test process, which gives it back after the part).
void SetRunVariable(const char* name, const std::string& value);

std::string ReadFile(const std::string& path);
// Equal byte strings, or a failure naming the first offset where they differ.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);
void WriteFile(const std::string& path, const std::string& bytes);
// Writes bytes into the file at offset, leaving the rest (a hole before them, where the
// system makes holes).
void WriteAt(const std::string& path, uint64_t offset, const std::string& bytes);
