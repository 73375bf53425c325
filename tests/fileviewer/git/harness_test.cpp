// The git commands end to end through the command harness, as the page calls them.
#include "fixture.h"

using namespace gt;

namespace {

// Several command lines go to one run of velmaro-call on its standard input, and its output is
// read back as one JSON record per line. The test sets up a repository through GitTest, sends
// calls that succeed and calls that are refused, then matches the records to the calls by
// position.
class Harness : public GitTest {};

std::string call(const std::string& input) {
  velmaro::platform::RunOptions o;
  o.spawn.argv = {std::string(VELMARO_BINARY_DIR) + "/velmaro-call", "-"};
  o.input = input;
  o.timeout = std::chrono::seconds(60);
  auto r = velmaro::platform::run(o);
  EXPECT_TRUE(r.ok());
  // A run that could not start gives an empty string, which then fails the caller's line count.
  return r ? r->out : "";
}

}  // namespace

TEST_F(Harness, StatusCommitAndRefusals) {
  fs::path repo = new_repo("r");
  write_file(repo / "a.txt", "a\n");
  const std::string p = repo.string();
  // Staging comes first so that the status call in the same input already sees a.txt as added.
  std::string out =
      call("fv_git_stage {\"path\":\"" + p + "\",\"files\":[\"a.txt\"]}\n" +
           "fv_git_status {\"path\":\"" + p + "\"}\n" + "fv_git_commit_detail {\"path\":\"" + p +
           "\",\"hash\":\"--output=" + (root_ / "x").string() + "\"}\n" +
           "fv_git_log {\"path\":\"" + p + "\",\"limit\":1}\n");
  std::vector<Json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  ASSERT_EQ(lines.size(), 4u) << out;
  EXPECT_EQ(lines[0], Json({{"call", "fv_git_stage"}, {"ok", nullptr}}));
  // Records reach the page with their keys in the documented order.
  std::string status_line = out.substr(out.find('\n') + 1);
  EXPECT_EQ(
      status_line.substr(0, status_line.find('\n')),
      R"({"call":"fv_git_status","ok":{"branch":"main","upstream":null,"ahead":0,)"
      R"("behind":0,"staged":[{"path":"a.txt","status":"A"}],"unstaged":[],"untracked":[]}})");
  EXPECT_EQ(lines[2],
            Json({{"call", "fv_git_commit_detail"},
                  {"error", "提交 hash不能以“-”开头：--output=" + (root_ / "x").string()}}));
  EXPECT_EQ(lines[3], Json({{"call", "fv_git_log"},
                            {"error",
                             "invalid args `skip` for command `fv_git_log`: command "
                             "fv_git_log missing required key skip"}}));
  // Taken as an option, the hash would have made git write its output to this path.
  EXPECT_FALSE(fs::exists(root_ / "x"));
}
