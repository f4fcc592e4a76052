// What the tool's tests share: the tool run in this process or as one through the
// shell, a folder of the test's own, an output that takes nothing, a zone for a while,
// and the JSON Schema's verdict on lines of --json.
#pragma once

#include "tests/common/text_input.h"
#include "timeprovctl/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace ctl_test {

struct TRun {
    int status;
    std::string out, err;
};

inline TRun RunCtl(const std::vector<std::string>& arguments, const std::string& input = "") {
    test_support::TTextInput in(input);
    std::ostringstream out, err;
    const int status = ctl::Run(arguments, in, out, err, nullptr);
    return {status, out.str(), err.str()};
}

inline std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

inline std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of the running test's own, named for this process and the test, and
// removed when it goes: test runs side by side (the tests run as processes, two
// clones on one machine) never share a file.
class TTestFolder {
  public:
    explicit TTestFolder(const std::string& purpose = "files")
        : FPath(std::filesystem::temp_directory_path() /
                ("timeprovider-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + purpose)) {
        std::filesystem::create_directories(FPath);
    }
    TTestFolder(const TTestFolder&) = delete;
    TTestFolder& operator=(const TTestFolder&) = delete;
    ~TTestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    std::string operator/(const std::string& name) const { return (FPath / name).string(); }

  private:
    std::filesystem::path FPath;
};

// What a command through the shell writes to its standard output.
inline std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// A command through bash: its exit status (-1 unless it exited) and its messages.
inline TRun RunShell(const std::string& command) {
    const TTestFolder folder("shell");
    const std::string errors = folder / "errors.txt";
    const std::string line = "bash -c '" + command + "' 2>" + errors;
    const int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", FileText(errors)};
}

// A stream that takes nothing, like a full disk.
class TRefusingSink final : public std::streambuf {
  protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// TZ for as long as it lives.
class TZoneSetting {
  public:
    explicit TZoneSetting(const char* zone) {
        if (const char* was = std::getenv("TZ")) FWas = was;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TZoneSetting() {
        if (FWas.empty())
            unsetenv("TZ");
        else
            setenv("TZ", FWas.c_str(), 1);
        tzset();
    }

  private:
    std::string FWas;
};

// Each line through the JSON Schema of docs/timeprovctl.schema.json, by Python's
// jsonschema: "" when every line is valid, else the line and what is wrong with it.
inline std::string SchemaErrors(const std::vector<std::string>& lines) {
    const TTestFolder folder("schema");
    const std::string file = folder / "lines.json";
    {
        std::ofstream f(file);
        for (const std::string& line : lines)
            f << line;
    }
    const std::string command =
        "python3 -c 'import json,sys,jsonschema; "
        "s=json.load(open(sys.argv[1])); jsonschema.Draft7Validator.check_schema(s); "
        "v=jsonschema.Draft7Validator(s); "
        "[print(l.strip(), \"->\", e.message) for l in open(sys.argv[2]) "
        "for e in v.iter_errors(json.loads(l))]' " TP_SOURCE_DIR "/docs/timeprovctl.schema.json " +
        file + " 2>&1";
    return CommandOutput(command);
}

// Whether Python's jsonschema (Debian's python3-jsonschema, which scripts/setup.sh
// installs) is missing: the test command needs it, the one-minute loop does without.
inline bool ValidatorMissing() {
    static const bool missing = std::system("python3 -c 'import jsonschema' >/dev/null 2>&1") != 0;
    if (missing && std::getenv("TP_TEST_EVERYTHING"))
        ADD_FAILURE() << "python3's jsonschema is missing: scripts/setup.sh installs it";
    return missing;
}

} // namespace ctl_test
