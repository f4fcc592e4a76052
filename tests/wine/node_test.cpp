// The Node.js example (timenow.js, beside the test) through timeservice.dll and
// through the window message, with the Node.js that TP_NODE names (a Windows path;
// scripts/node-clients.sh sets it, with NODE_PATH for koffi).
#include "service_process.h"

#include <cstdio>
#include <cstdlib>

using namespace wine_test;

namespace {

// Runs the script as a child process and returns its exit status, output and error text for
// comparison with the C client. Without a usable TP_NODE the tests are skipped, not failed.
class NodeClient : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        char node[MAX_PATH] = "";
        // The call returns 0 when the variable is unset and the needed size when the buffer is too
        // small. A missing or overlong path therefore leaves FNode empty.
        if (GetEnvironmentVariableA("TP_NODE", node, sizeof node) < sizeof node) FNode = node;
        if (FNode.empty()) GTEST_SKIP() << "TP_NODE names no Node.js";
    }

    // Node.js writes to a file reliably under Wine, not always to a pipe.
    TCtlRun RunNode(const std::string& arguments) const {
        char folder[MAX_PATH] = "", path[MAX_PATH] = "";
        GetTempPathA(MAX_PATH, folder);
        // The 0 asks for a unique name and creates the file at once, so the open below must accept
        // an existing file.
        GetTempFileNameA(folder, "tn", 0, path);
        // TRUE makes the handle inheritable, so the child can write to it.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        TCtlRun run = RunCommandLine(
            Quoted(FNode) + " " + Quoted(ProgramFolder() + "timenow.js") + " " + arguments, file);
        // The reader below shares only reading, so its open would fail while this write handle
        // remained.
        CloseHandle(file);
        const HANDLE reader =
            CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        run.out = ReadAll(reader);
        DeleteFileA(path);
        return run;
    }

    std::string FNode;
};

// The line as timenow.c writes it, by the standard library's calendar.
std::string Line(long long value) {
    const oracle::TCivil c = oracle::Decode(value);
    char line[64];
    // With a four-digit year the line takes at most 43 characters: 20 for the value, 3 for the
    // separator, 19 for date and time, 1 for the newline.
    std::snprintf(line, sizeof line, "%lld = %04d-%02d-%02d %02d:%02d:%02d\n", value, c.Year,
                  c.Month, c.Day, c.Hour, c.Minute, c.Second);
    return line;
}

} // namespace

TEST_F(NodeClient, WithoutAServiceTheExitCodeAndMessageOfTheCExample) {
    const TCtlRun c = RunClient("timenow.exe", "");
    for (const char* mode : {"", "--raw"}) {
        const TCtlRun node = RunNode(mode);
        EXPECT_EQ(node.status, c.status) << mode;
        EXPECT_EQ(node.status, 1) << mode;
        EXPECT_EQ(node.out, "") << mode;
        EXPECT_EQ(node.err, "no time service\n") << mode;
    }
}

TEST_F(NodeClient, PrintsTheLocalTimeAsTheCExampleDoes) {
    TServiceProcess service("/C /I");
    // Waiting for the window keeps the clients from running before there is a service to find.
    ASSERT_NE(service.WaitForWindow(), nullptr);
    for (const char* mode : {"", "--raw"}) {
        const int64_t before = LocalSecondsNow();
        const TCtlRun node = RunNode(mode);
        const TCtlRun c = RunClient("timenow.exe", "");
        const int64_t after = LocalSecondsNow();
        ASSERT_EQ(node.status, 0) << mode << ": " << node.err;
        ASSERT_EQ(c.status, 0);
        // Parsing stops at the space before the equals sign, leaving just the value.
        const long long fromNode = std::atoll(node.out.c_str());
        const long long fromC = std::atoll(c.out.c_str());
        // The runs are sequential, so their values cannot decrease; equality allows for runs
        // within one second, as in 100, 100, 101, 101.
        EXPECT_TRUE(before <= fromNode && fromNode <= fromC && fromC <= after)
            << mode << ": " << node.out << c.out;
        // Rebuilding the whole line from its own number also catches a wrong date or extra output.
        EXPECT_EQ(node.out, Line(fromNode)) << mode;
        EXPECT_EQ(c.out, Line(fromC));
    }
}
