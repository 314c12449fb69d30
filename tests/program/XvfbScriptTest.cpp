// tools/with_xvfb.sh, which starts the X server of the check, the demo world's
// build and the screenshots: the command runs on a server of its own and its
// exit status comes back; a server that cannot be used is named on one line
// and the command does not run; the server is gone afterwards.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

const std::string SCRIPT = KORVEL_SOURCE_DIR "/tools/with_xvfb.sh";

struct ScriptRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the script with the arguments (already quoted for the shell), bounded
// by a timeout so that a server start that waits for ever fails the test.
ScriptRun runScript(const testfiles::TempDir& dir, const std::string& environment, const std::string& arguments) {
    const std::string command = "cd '" + dir.path() + "' && timeout 60 env " + environment + " /bin/bash '" +
                                SCRIPT + "' " + arguments + " > out.txt 2> err.txt < /dev/null";
    const int result = std::system(command.c_str());
    const int status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return ScriptRun{status, testfiles::readFile(dir.file("out.txt")), testfiles::readFile(dir.file("err.txt"))};
}

bool processIsGone(const std::string& pidText) {
    const pid_t pid = pid_t(std::stol(pidText));
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// Writes the pid of the server, the command's sibling, to server_pid.
const char* const WRITE_SERVER_PID = "pgrep -P $PPID -x Xvfb > server_pid; ";

struct CommandCase {
    const char* name;
    const char* arguments;
    int status;
    const char* output;
    const char* error;
};

TEST(XvfbScriptTest, RunsTheCommandOnAServerOfItsOwnAndGivesBackItsStatus) {
    const std::string dimensions = "xdpyinfo | grep -o \"dimensions: *[0-9x]*\"; ";
    const CommandCase cases[] = {
        {"screen given", "-screen 0 320x240x24 -noreset -- sh -c '%s'", 0, "dimensions:    320x240\n", ""},
        {"default screen", "sh -c '%s exit 7'", 7, "dimensions:    1024x768\n", ""},
        {"failing command", "-screen 0 640x480x24 -- sh -c '%s false'", 1, "dimensions:    640x480\n", ""},
        {"command killed", "sh -c '%s kill -TERM $$'", 128 + SIGTERM, "dimensions:    1024x768\n", "Terminated\n"},
        {"no such command", "-- korvel-no-such-command", 127, "", "korvel-no-such-command: command not found"},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        testfiles::TempDir dir;
        std::string arguments = c.arguments;
        const size_t slot = arguments.find("%s");
        if (slot != std::string::npos) {
            arguments.replace(slot, 2, WRITE_SERVER_PID + dimensions);
        }
        const ScriptRun run = runScript(dir, "", arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, c.output);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.err.empty(), *c.error == '\0') << run.err;
        if (slot != std::string::npos) {
            const std::string pid = testfiles::readFile(dir.file("server_pid"));
            ASSERT_FALSE(pid.empty());
            EXPECT_TRUE(processIsGone(pid)) << "the server " << pid << " still runs";
        }
    }
}

// A stand-in for Xvfb, first on the PATH, that records its pid and then does
// what body says.
void writeFakeServer(const testfiles::TempDir& dir, const std::string& body) {
    fs::create_directories(dir.file("bin"));
    const std::string path = dir.file("bin/Xvfb");
    testfiles::writeFile(path, "#!/bin/sh\necho $$ > '" + dir.file("fake_pid") + "'\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
}

struct ServerCase {
    const char* name;
    const char* fakeServer;  // nullptr: no Xvfb on the PATH at all
    const char* environment;
    const char* error;       // a pattern of the whole of standard error
};

TEST(XvfbScriptTest, AServerThatCannotBeUsedIsNamedOnOneLineAndTheCommandDoesNotRun) {
    const ServerCase cases[] = {
        {"never ready", "exec sleep 30", "KORVEL_XVFB_WAIT=1",
         "with_xvfb: Xvfb did not come up within 1 s \\(options: -screen 0 1024x768x24\\)\n"},
        {"ends at once", "echo '(EE) Fatal server error:' >&2\necho '(EE) no screens found' >&2\nexit 1", "",
         "with_xvfb: Xvfb ended without taking connections \\(options: -screen 0 1024x768x24\\): "
         "\\(EE\\) no screens found\n"},
        {"not installed", nullptr, "", "with_xvfb: Xvfb is not installed \\(Debian package: xvfb\\)\n"},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        testfiles::TempDir dir;
        std::string path = dir.file("bin");
        if (c.fakeServer != nullptr) {
            writeFakeServer(dir, c.fakeServer);
            path += ":$PATH";
        }
        const ScriptRun run = runScript(dir, std::string(c.environment) + " PATH=\"" + path + "\"", "touch ran");
        EXPECT_EQ(run.status, 125);
        EXPECT_TRUE(std::regex_match(run.err, std::regex(c.error))) << run.err;
        EXPECT_FALSE(fs::exists(dir.file("ran")));
        if (c.fakeServer != nullptr) {
            EXPECT_TRUE(processIsGone(testfiles::readFile(dir.file("fake_pid"))));
        }
    }
}

TEST(XvfbScriptTest, AServerSlowToStartIsWaitedFor) {
    testfiles::TempDir dir;
    writeFakeServer(dir, "sleep 2\nexec \"$REAL_XVFB\" \"$@\"");
    const std::string environment = "REAL_XVFB=\"$(command -v Xvfb)\" PATH=\"" + dir.file("bin") + ":$PATH\"";
    const ScriptRun run = runScript(dir, environment, "sh -c 'xdpyinfo > /dev/null && echo ready'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ready\n");
    EXPECT_EQ(run.err, "");
}

// The check, the demo world's build and the screenshots start their servers
// through the script alone.
TEST(XvfbScriptTest, TheProjectsScriptsStartTheirServersThroughIt) {
    const std::string tools = KORVEL_SOURCE_DIR "/tools/";
    for (const char* script : {"check.sh", "make_demo_world.sh", "make_screenshots.sh"}) {
        SCOPED_TRACE(script);
        const std::string text = testfiles::readFile(tools + script);
        EXPECT_EQ(text.find("xvfb-run"), std::string::npos);
        EXPECT_NE(text.find("tools/with_xvfb.sh"), std::string::npos);
    }
}

} // namespace
