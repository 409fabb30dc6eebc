// scripts/check-docs.sh types a page's steps into one shell, as a reader
// does: a `cd` or a variable of one step holds for the steps after it. Run
// each in a fresh shell, a page whose `cd` broke its next steps passed. A
// page says where an edition differs, and runs in the edition asked for.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct ScriptRun {
  int code = -1;
  std::string out;
};

// check-docs on a page holding `steps` (no unit started), in `edition`
// ("": the page's own).
ScriptRun CheckPage(const std::string& steps, const std::string& edition = "") {
  char tmpl[] = "/tmp/hu-check-docs-test-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string page = dir + "/page.md";
  std::ofstream(page) << "# A page\n\n<!-- unit: none -->\n\n```console\n" << steps << "```\n";
  const std::string cmd = "CHECK_DOCS_EDITION='" + edition + "' HU_BUILD_DIR='" HU_BINARY_DIR "' '" HU_SOURCE_DIR
                          "/scripts/check-docs.sh' '" + page + "' 2>&1";
  ScriptRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (p) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), p)) > 0;) r.out.append(buf, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::filesystem::remove_all(dir);
  return r;
}

TEST(CheckDocsScript, APagesStepsRunInOneShell) {
  struct Case {
    const char* what;
    const char* steps;
    bool passes;
  } cases[] = {
      {"a variable", "$ GREETING=hello\n$ echo \"$GREETING, reader\"\nhello, reader\n", true},
      {"a cd", "$ cd scripts\n$ ls check-docs.sh\ncheck-docs.sh\n", true},
      {"a cd's next step as a page wrote it", "$ cd scripts\n$ ls scripts/check-docs.sh\nscripts/check-docs.sh\n",
       false},
      {"an output that differs", "$ echo one\ntwo\n", false},
  };
  for (const Case& k : cases) {
    const ScriptRun r = CheckPage(k.steps);
    EXPECT_EQ(k.passes ? 0 : 1, r.code) << k.what << ": " << r.out;
    EXPECT_NE(std::string::npos, r.out.find(k.passes ? ": ok\n" : "    missing: ")) << k.what << ": " << r.out;
  }
  // Where the page says an edition differs: a step another edition types
  // otherwise, and blocks that hold in some editions only; each block
  // below fails in the editions it is not marked for.
  const std::string steps =
      "$ echo here >made.txt  # VOXA: echo there >made.txt\n```\n"
      "<!-- edition: VOXA -->\n\n```console\n$ cat made.txt\nthere\n```\n"
      "<!-- edition: not VOXA -->\n```console\n$ cat made.txt\nhere\n$ rm made.txt\n```\n"
      "```console\n$ rm -f made.txt\n";
  for (const char* edition : {"", "BUYERCODE_04_EUROPE_KVO_TV", "BUYERCODE_00_USA_VOXA"}) {
    const ScriptRun r = CheckPage("$ cd \"$(mktemp -d)\"\n" + steps, edition);
    EXPECT_EQ(0, r.code) << edition << ": " << r.out;
  }
  EXPECT_EQ(2, CheckPage("$ true\n", "NO_SUCH_EDITION").code);
  // A step that ends the shell is told, and ends the page.
  const ScriptRun r = CheckPage("$ exit 3\n$ echo after\nafter\n");
  EXPECT_EQ(1, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("the page's shell ended at this step")) << r.out;
}

}  // namespace
