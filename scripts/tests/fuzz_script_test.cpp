// scripts/fuzz.sh refuses words it cannot act on before it builds anything:
// a time that is no whole number of seconds (libFuzzer would take it for
// none and never stop) and a target the build does not define (it would be
// skipped and the run pass). The targets are the build system's own: a
// search of the CMakeLists.txt for one form missed those declared in loops,
// and refused 9 of them.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>

namespace {

struct ScriptRun {
  int code = -1;
  std::string out;
};

ScriptRun FuzzScript(const std::string& words) {
  // A build folder that is never made: a refusal comes before the build.
  const std::string cmd = "HU_FUZZ_BUILD_DIR=/nonexistent/hu-fuzz-test '" + std::string(HU_SOURCE_DIR) +
                          "/scripts/fuzz.sh' " + words + " 2>&1";
  ScriptRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(FuzzScript, WordsItCannotActOnAreRefusedBeforeAnyBuild) {
  struct Case {
    const char* words;
    const char* says;
  } cases[] = {
      {"abc", "fuzz: SECONDS must be a whole number of seconds above 0, not 'abc'"},
      {"10s", "not '10s'"},
      {"-5", "not '-5'"},
      {"0", "not '0'"},
      {"1 nosuch_fuzz", "fuzz: no target named nosuch_fuzz; the targets: "},
      {"1 registry_text_fuzz nosuch_fuzz", "fuzz: no target named nosuch_fuzz"},
  };
  for (const Case& k : cases) {
    const ScriptRun r = FuzzScript(k.words);
    EXPECT_EQ(2, r.code) << k.words << ": " << r.out;
    EXPECT_NE(std::string::npos, r.out.find(k.says)) << k.words << ": " << r.out;
  }
  // The list names the targets there are, those declared in loops too.
  const std::string listed = FuzzScript("1 nosuch_fuzz").out;
  for (const char* target : {" registry_text_fuzz", " deck_status_fuzz", " settings_file_fuzz", " dmb_config_fuzz",
                             " phone_files_fuzz", " bt_frame_fuzz"})
    EXPECT_NE(std::string::npos, listed.find(target)) << target << " not listed: " << listed;
}

}  // namespace
