// The Linux runner: the program as a process of its own (fork and exec), and a part of a
// run in a forked child of the test.
#include "support/runner.h"

#include "platform/sim/sim.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

Scratch::Scratch()
{
    // mkdtemp writes the unique name over the X's in place, so the pattern must be a writable
    // array; the pointer it returns is that same array, which is why root takes a copy.
    char pattern[] = "/tmp/kambio-test-XXXXXX";
    char* made = mkdtemp(pattern);
    if (made == nullptr)
        throw std::runtime_error("mkdtemp failed");
    root = made;
    program = root + "/prog";
    driveC = root + "/c";
    fs::create_directories(program);
    fs::create_directories(driveC);
    fs::copy_file(KAMBIO_BINARY, program + "/kambio");
    fs::permissions(program + "/kambio", fs::perms::owner_all);
}

std::string Scratch::Own(const std::string& path) const
{
    return path;
}

Scratch::~Scratch()
{
    // With an error_code, remove_all reports a failure instead of throwing, and an exception
    // leaving a destructor would end the test program.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

namespace {

std::string Drain(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    // read gives 0 only once each write end of the pipe is closed, so this waits until the child
    // and whatever inherited its streams have let go.
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return text;
}

// Forks; the child gets the pipes, the scratch environment and runs child() in folder
// (none: the scratch root).
RunResult Spawn(const Scratch& scratch, const std::string* input, bool merge, const std::function<void()>& child,
                const std::string* folder = nullptr)
{
    int outPipe[2], errPipe[2], inPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || pipe(inPipe) != 0)
        throw std::runtime_error("pipe failed");
    // Input is small: it waits in the pipe before the child starts.
    if (input != nullptr && !input->empty()) {
        ssize_t ignored = write(inPipe[1], input->data(), input->size());
        (void)ignored;
    }
    // Closed before the fork so that no process keeps a write end: the child reads the waiting
    // input and then end of file, or end of file at once when there is none.
    close(inPipe[1]);
    // Text still buffered here would be copied by the fork and written a second time, into the
    // child's pipe.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        // When merged, nothing writes to errPipe, so its drain ends empty and out holds both
        // streams in the order written.
        dup2(merge ? outPipe[1] : errPipe[1], 2);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0]})
            close(fd);
        if (chdir(folder != nullptr ? folder->c_str() : scratch.root.c_str()) != 0)
            _exit(120);
        setenv("KAMBIO_DRIVE_C", scratch.driveC.c_str(), 1);
        child();
        // _exit leaves stdio buffers unwritten, so what child() printed must be pushed out first.
        fflush(stdout);
        fflush(stderr);
        _exit(0);
    }
    // The parent's own copies of the write ends would keep Drain from ever seeing end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    close(inPipe[0]);
    RunResult result;
    // Standard error is small: drain standard output first, then the error stream.
    result.out = Drain(outPipe[0]);
    result.err = Drain(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit gives its own code; a death by signal gives 128 plus its number, so SIGABRT
    // (6) shows as 134.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace

namespace {

// Starts binary with the arguments in place of the child.
[[noreturn]] void Exec(const std::string& binary, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only when execv fails; the caller then sees status 127.
    _exit(127);
}

}  // namespace

RunResult Scratch::Run(const std::vector<std::string>& args, const std::string* input, bool merge) const
{
    std::string binary = program + "/kambio";
    return Spawn(*this, input, merge, [&] { Exec(binary, args); });
}

RunResult Scratch::RunCopyAt(const std::string& binary, const std::string& folder, const std::vector<std::string>& args,
                             const std::string* input) const
{
    fs::create_directories(fs::path(binary).parent_path());
    fs::copy_file(KAMBIO_BINARY, binary, fs::copy_options::overwrite_existing);
    fs::permissions(binary, fs::perms::owner_all);
    return Spawn(*this, input, false, [&] { Exec(binary, args); }, &folder);
}

RunResult Scratch::RunProgram(const std::string& binary, const std::vector<std::string>& args,
                              const std::string* input) const
{
    return Spawn(*this, input, false, [&] { Exec(binary, args); });
}

RunResult Scratch::RunChild(const std::function<void()>& body, bool merge, const std::string* input) const
{
    return Spawn(*this, input, merge, [&] {
        // The fork copies the test's fault settings, so the part starts by clearing them. What
        // body changes in memory stays in the child; only output and status come back.
        SimClearFaults();
        body();
    });
}

void SetRunVariable(const char* name, const std::string& value)
{
    setenv(name, value.c_str(), 1);
}

void AtPartEnd(void (*action)())
{
    atexit(action);
}

void EndPart(int status)
{
    // exit, unlike _exit, runs the actions registered through AtPartEnd and flushes stdio before
    // the child ends.
    exit(status);
}
