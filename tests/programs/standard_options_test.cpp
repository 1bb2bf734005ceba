// --help and --version on every program: the text on standard output, status
// 0, no file touched; the programs' own usage texts stay for the other cases.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "platform/standard_options.h"
#include "test_support.h"

namespace {

// One program under test. The name is also the start of its usage and version lines, the base name
// of its manual page and the test name suffix, so it must stay a valid gtest name.
struct program_case {
    const char* name;
    const char* exe;
};

// gtest finds this by argument-dependent lookup; without it a failure would print the struct's raw
// bytes.
void PrintTo(const program_case& c, std::ostream* os) { *os << c.name; }

const program_case programs[] = {
    {"kvconf2", KV_KVCONF2_EXE},
    {"kvlist2", KV_KVLIST2_EXE},
    {"kvadpk", KV_KVADPK_EXE},
    {"kvcfg", KV_KVCFG_EXE},
};

class StandardOptions : public ::testing::TestWithParam<program_case> {
protected:
    // Serves as both KORVANE and the working directory, so a file made through either path is
    // noticed.
    temp_dir dir;
    run_result run(const std::vector<std::string>& args) {
        return run_program(GetParam().exe, args, {"KORVANE=" + dir.path() + "/"}, dir.path());
    }
    // Looks for these four names only; a program that makes some other file needs it added here.
    void expect_no_file_made() {
        for (const char* f : {"kvconf.cfg", "config.bbs", "filearea.bbs", "files.bbs"})
            EXPECT_FALSE(file_exists(dir.file(f))) << f;
    }
};

TEST_P(StandardOptions, HelpGoesToStandardOutputWithStatusZero) {
    // The option alone, after another argument, and before --version, where --help wins.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-d", "--help"}, {"--help", "--version"}}) {
        run_result r = run(args);
        EXPECT_EQ(r.status, 0) << args.front();
        // With position 0, rfind can match only at the start, so this is a prefix test.
        EXPECT_EQ(r.out.rfind(std::string("Usage: ") + GetParam().name, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--version"), std::string::npos);
        EXPECT_NE(r.out.find("KORVANE"), std::string::npos);
        EXPECT_EQ(r.err, "") << "no banner before the help";
    }
    expect_no_file_made();
}

TEST_P(StandardOptions, VersionIsTheToolsVersion) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"12", "--version"}}) {
        run_result r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(GetParam().name) + " (Korvane configuration tools) " + tools_version() + "\n");
        EXPECT_EQ(r.err, "");
    }
    expect_no_file_made();
}

TEST_P(StandardOptions, AnOutputThatCannotTakeTheTextIsAnError) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full on this host";
    for (const char* option : {"--help", "--version"}) {
        // Descriptor 1 becomes /dev/full, where each write fails with ENOSPC; the program has to
        // notice that and report it on standard error.
        run_result r = run_program(GetParam().exe, {option}, {"KORVANE=" + dir.path() + "/"}, dir.path(), "", [] {
            int fd = open("/dev/full", O_WRONLY);
            if (fd >= 0) dup2(fd, 1);
        });
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_NE(r.err.find("Error: "), std::string::npos) << r.err;
    }
    expect_no_file_made();
}

// The help and the manual page name the same environment: every variable of
// the page's ENVIRONMENT section is in --help, and the lock wait in both.
TEST_P(StandardOptions, HelpNamesEveryVariableOfTheManualPage) {
    const std::string page = read_file(std::string(KV_SOURCE_DIR) + "/man/" + GetParam().name + ".1.in");
    const std::size_t from = page.find("\n.SH ENVIRONMENT\n");
    ASSERT_NE(from, std::string::npos);
    // The section runs up to the next .SH heading. The search starts at from + 1 because the
    // heading at from would match itself; if no heading follows, the huge count makes substr stop
    // at the end of the page.
    const std::string section = page.substr(from, page.find("\n.SH ", from + 1) - from);
    const std::string help = run({"--help"}).out;
    std::vector<std::string> names;
    // Takes the capitals and underscores after .B or .BI on the line below a .TP. A lower-case
    // letter, digit or space ends the name, so ".B TERM" gives TERM.
    std::regex entry("\\n\\.TP\\n\\.BI? ([A-Z_]+)");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), entry); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
    // Also guards the loop below, which would pass without checking anything if the pattern
    // matched no entry.
    EXPECT_NE(std::find(names.begin(), names.end(), "KORVANE_LOCK_WAIT"), names.end()) << section;
    // The two spaces ask for an indented entry, not a mention in running text. What follows the
    // name is not checked, so a name that is the beginning of a longer one is satisfied by either.
    for (const std::string& name : names) EXPECT_NE(help.find("  " + name), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Programs, StandardOptions, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<program_case>& p) { return std::string(p.param.name); });

TEST(StandardOptionsVersion, ComesFromTheBuild) {
    std::string v = tools_version();
    ASSERT_FALSE(v.empty());
    EXPECT_NE(v, "unknown");
    EXPECT_TRUE(v[0] >= '0' && v[0] <= '9') << v;
}

TEST(StandardOptionsEditor, HelpListsTheOptionsAndTheEnvironment) {
    run_result r = run_program(KV_KVCONF2_EXE, {"--help"}, {"TERM=dumb"});
    EXPECT_EQ(r.status, 0);
    // The space after KORVANE keeps the longer names, such as KORVANE_QUIET, from satisfying this
    // item.
    for (const char* item : {"/M", "-m", "KORVANE ", "KORVANE_DRIVE_<X>", "COMSPEC", "SHELL", "KORVANE_ESCDELAY",
                             "KORVANE_QUIET", "KORVANE_MOUSE", "TERM", "kvconf.cfg"})
        EXPECT_NE(r.out.find(item), std::string::npos) << item;
}

// Every other command line keeps the program's own usage text, stream and status.
TEST(StandardOptionsUsage, OtherCommandLinesKeepTheirUsageTexts) {
    temp_dir dir;
    // Without arguments this program reports its usage on standard error yet exits 0, while kvadpk
    // below uses standard output and status 1.
    run_result list = run_program(KV_KVLIST2_EXE, {}, {"KORVANE=" + dir.path() + "/"});
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.err.find("Usage is: KVLIST [-options] FileAreaNum"), std::string::npos);
    EXPECT_EQ(list.out, "");

    run_result pack = run_program(KV_KVADPK_EXE, {"a", "b"}, {"KORVANE=" + dir.path() + "/"});
    EXPECT_EQ(pack.status, 1);
    EXPECT_EQ(pack.out, "Usage is: KVADPK filename[.ad]\n\n");

    run_result cfg = run_program(KV_KVCFG_EXE, {"frobnicate"}, {"KORVANE=" + dir.path() + "/"});
    EXPECT_EQ(cfg.status, 1);
    EXPECT_EQ(cfg.out, "");
    EXPECT_EQ(cfg.err,
              "kvcfg: unknown command \"frobnicate\"\n"
              "Usage: kvcfg export|import|check|get|set|log|diff|undo|schema ... (kvcfg --help tells more)\n");

    // An argument that merely begins with --help is not the option: it reaches the program's own
    // parser, which warns about it.
    run_result unknown = run_program(KV_KVLIST2_EXE, {"--helpme", "7"}, {"KORVANE=" + dir.path() + "/"});
    EXPECT_NE(unknown.err.find("Warning: Invalid argument \"--helpme\""), std::string::npos) << unknown.err;
}

}  // namespace
