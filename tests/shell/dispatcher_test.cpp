#include "shell/dispatcher.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "framework/headless.h"

using namespace velmaro;
using namespace velmaro::shell;

namespace {

// Calls a command through the dispatcher and waits for its answer; nullopt when not handled.
std::optional<Answer> invoke(framework::HeadlessApp& app, const std::string& name,
                             const std::string& json) {
  auto payload = Payload::parse(json);
  EXPECT_TRUE(payload.has_value());
  auto promise = std::make_shared<std::promise<Answer>>();
  auto fut = promise->get_future();
  Request req{name, std::move(*payload), app.get_window("main"),
              [promise](Answer a) { promise->set_value(std::move(a)); }};
  if (!invoke_handler(app, std::move(req))) return std::nullopt;
  while (fut.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) app.pump(1);
  return fut.get();
}

}  // namespace

TEST(Dispatcher, TableHoldsEachCommandOnceAndTheAsynchronousOnesByName) {
  std::set<std::string_view> names, async;
  for (auto part :
       {shell_commands(), fileviewer_commands(), git_commands(), ts_commands(), pty_commands(),
        gateway_commands(), engine_commands(), kline_commands(), webrtc_commands()})
    for (const Command& c : part) {
      EXPECT_TRUE(names.insert(c.name).second) << c.name;
      if (!is_synchronous(c.mode)) async.insert(c.name);
    }
  EXPECT_EQ(names.size(), 123u);
  EXPECT_EQ(command_count(), 123u);
  const std::set<std::string_view> want = {"open_fileviewer_window",
                                           "fv_read_binary",
                                           "fv_system_font_info",
                                           "fv_read_system_font",
                                           "fv_open_with_default_app",
                                           "fv_import_paths",
                                           "fv_clipboard_read_files",
                                           "fv_clipboard_write_files",
                                           "fv_pty_spawn",
                                           "fv_pty_write",
                                           "fv_pty_resize",
                                           "fv_pty_kill",
                                           "fv_pty_kill_all",
                                           "fv_pty_list",
                                           "fv_pty_pause",
                                           "fv_pty_take",
                                           "run_installer",
                                           "uninstall_gateway",
                                           "check_bundled_gateway_update",
                                           "upgrade_bundled_gateway",
                                           "download_installer",
                                           "download_update",
                                           "engine_start",
                                           "engine_chess_move",
                                           "engine_go_move",
                                           "engine_check_installed",
                                           "rtc_peer_create",
                                           "rtc_add_transceiver",
                                           "rtc_channel_create",
                                           "rtc_create_offer",
                                           "rtc_create_answer",
                                           "rtc_set_local_description",
                                           "rtc_set_remote_description",
                                           "rtc_add_ice_candidate",
                                           "rtc_restart_ice",
                                           "rtc_get_stats",
                                           "rtc_channel_send",
                                           "rtc_channel_close",
                                           "rtc_peer_close",
                                           "rtc_take",
                                           "rtc_peer_count"};
  EXPECT_EQ(async, want);
  // The terminal commands must never queue behind long waits on the blocking pool's work.
  for (auto name : {"fv_pty_write", "fv_pty_resize", "fv_pty_spawn"})
    EXPECT_EQ(find_command(name)->mode, Mode::Async) << name;
  for (auto name : {"engine_start", "engine_chess_move", "engine_go_move", "download_installer",
                    "download_update", "fv_clipboard_read_files", "fv_import_paths"})
    EXPECT_EQ(find_command(name)->mode, Mode::Blocking) << name;
  // A terminal's keys, pauses and sizes take effect in the order the page sent them.
  for (auto name : {"fv_pty_write", "fv_pty_pause", "fv_pty_resize"})
    EXPECT_EQ(find_command(name)->in_order_by, "id") << name;
}

TEST(Dispatcher, NamesMatchExactly) {
  framework::HeadlessApp app;
  for (auto name : {"Mkdir", "mkdir ", "fv_git_lo", "", "plugin:fs|read"}) {
    EXPECT_EQ(find_command(name), nullptr) << name;
    EXPECT_FALSE(invoke(app, name, "{}").has_value()) << name;
  }
  EXPECT_EQ(command_not_found("Mkdir"), "Command Mkdir not found");
}

TEST(Dispatcher, ArgumentRejections) {
  framework::HeadlessApp app;
  struct Case {
    const char* name;
    const char* json;
    const char* error;  // nullptr: the arguments were accepted
  };
  const Case cases[] = {
      {"mkdir", "{}",
       "invalid args `path` for command `mkdir`: command mkdir missing required key path"},
      {"mkdir", R"({"path": 5})",
       "invalid args `path` for command `mkdir`: invalid type: integer `5`, expected a string"},
      {"fv_git_diff", R"({"path": "x", "file": null})",
       "invalid args `staged` for command `fv_git_diff`: command fv_git_diff missing required key "
       "staged"},
      {"fv_git_diff", R"({"path": "x", "file": null, "staged": false})", nullptr},
      {"open_game_window", "{}", nullptr},
      {"mkdir", R"({"path": "/", "other": 1})", nullptr},
      {"fv_pty_resize", R"({"id": "1", "cols": 70000, "rows": 24})",
       "invalid args `cols` for command `fv_pty_resize`: invalid value: integer `70000`, expected "
       "u16"},
      {"fv_pty_resize", R"({"id": "1", "cols": 80, "rows": 1.5})",
       "invalid args `rows` for command `fv_pty_resize`: invalid type: floating point `1.5`, "
       "expected u16"},
      {"engine_chess_move", R"({"sessionId": "s", "moves": [], "movetimeMs": -1})",
       "invalid args `movetimeMs` for command `engine_chess_move`: invalid value: integer `-1`, "
       "expected u64"},
      {"kline_engine_decide", R"({"input": {"candles": [], "candles": []}})",
       "invalid args `input` for command `kline_engine_decide`: duplicate field `candles`"},
      {"fv_search_files",
       R"({"root": "r", "pattern": "p", "opts": {"regex": true, "regex": false}})",
       "invalid args `opts` for command `fv_search_files`: duplicate field `regex`"},
  };
  for (const Case& c : cases) {
    auto a = invoke(app, c.name, c.json);
    ASSERT_TRUE(a.has_value()) << c.name;
    if (c.error)
      EXPECT_EQ(a->error, c.error) << c.name << " " << c.json;
    else  // accepted: the handler ran (whatever it then answered)
      EXPECT_EQ(a->error.find("invalid args"), std::string::npos) << c.name << ": " << a->error;
  }
}

TEST(Dispatcher, SaveFileWithATextContentWritesNothing) {
  framework::HeadlessApp app;
  auto target = std::filesystem::temp_directory_path() / "velmaro-save-text";
  std::filesystem::remove(target);
  auto a =
      invoke(app, "save_file", R"({"path": ")" + target.string() + R"(", "content": "hello"})");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->error,
            "invalid args `content` for command `save_file`: invalid type: string \"hello\", "
            "expected a sequence");
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(Dispatcher, AsynchronousCommandsAnswerFromTheirTask) {
  framework::HeadlessApp app;
  auto a = invoke(app, "fv_pty_kill", "{}");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(
      a->error,
      "invalid args `id` for command `fv_pty_kill`: command fv_pty_kill missing required key id");
}

namespace {

// What the ordered probes did, in order: "<id>:<step> starts" and "<id>:<step> ends".
std::mutex g_lane_mu;
std::condition_variable g_lane_cv;
std::vector<std::string> g_lane_log;
bool g_lane_release = false;

bool logged(const std::string& entry) {
  return std::find(g_lane_log.begin(), g_lane_log.end(), entry) != g_lane_log.end();
}

size_t log_index(const std::string& entry) {
  return std::find(g_lane_log.begin(), g_lane_log.end(), entry) - g_lane_log.begin();
}

// The first call waits until the test lets it go, or until the next call with its value has
// started: that one must not start before this one ends.
Answer ordered_probe(Call& c) {
  std::string id = c.args.text("id");
  std::string step = c.args.text("step");
  std::unique_lock lock(g_lane_mu);
  g_lane_log.push_back(id + ":" + step + " starts");
  g_lane_cv.notify_all();
  if (step == "first")
    g_lane_cv.wait(lock, [&] { return g_lane_release || logged(id + ":second starts"); });
  g_lane_log.push_back(id + ":" + step + " ends");
  g_lane_cv.notify_all();
  return Answer::null();
}

}  // namespace

// Calls of a command ordered by an argument, made without waiting for the answers: the second
// call naming "a" starts only once the first has ended, however long that one waits, while a
// call naming "b" runs meanwhile.
TEST(Dispatcher, CallsNamingOneValueTakeEffectInArrivalOrderBesideTheOthers) {
  framework::HeadlessApp app;
  const Command ordered{"probe_ordered", Mode::Async, ordered_probe, "id"};
  std::atomic<int> answered{0};
  auto send = [&](const char* id, const char* step) {
    dispatch(ordered, app,
             Request{"probe_ordered", Payload::of(Json{{"id", id}, {"step", step}}),
                     app.get_window("main"), [&](Answer) { ++answered; }});
  };
  send("a", "first");
  send("a", "second");
  send("b", "other");
  {
    std::unique_lock lock(g_lane_mu);
    ASSERT_TRUE(g_lane_cv.wait_for(lock, std::chrono::seconds(60), [] {
      return logged("b:other ends");
    })) << "the call naming b did not run while the first call naming a waited";
    g_lane_release = true;
  }
  g_lane_cv.notify_all();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (answered < 3 && std::chrono::steady_clock::now() < until) app.pump(1);
  ASSERT_EQ(answered, 3) << "not every call answered";
  std::lock_guard lock(g_lane_mu);
  EXPECT_LT(log_index("a:first ends"), log_index("a:second starts"));
  EXPECT_LT(log_index("b:other ends"), log_index("a:first ends"));
}

namespace {

// Where each probe ran: the probes stand in for the table's commands, keeping their modes.
struct ProbeRun {
  std::string name;
  std::thread::id thread;
  size_t stack = 0;
};
std::mutex g_probe_mu;
std::vector<ProbeRun> g_probe_runs;
std::promise<void>* g_release = nullptr;  // the blocker waits for it
std::atomic<bool> g_blocking{false};      // the blocker has started

size_t current_stack_size() {
  pthread_attr_t attr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

Answer probe(Call& c) {
  std::lock_guard lock(g_probe_mu);
  g_probe_runs.push_back({std::string(c.name), std::this_thread::get_id(), current_stack_size()});
  return Answer::null();
}

Answer blocker(Call&) {
  g_blocking = true;
  g_release->get_future().wait();
  return Answer::null();
}

std::vector<Command> synchronous_probes() {
  std::vector<Command> out;
  for (auto part :
       {shell_commands(), fileviewer_commands(), git_commands(), ts_commands(), pty_commands(),
        gateway_commands(), engine_commands(), kline_commands(), webrtc_commands()})
    for (const Command& c : part)
      if (is_synchronous(c.mode)) out.push_back({c.name, c.mode, probe});
  return out;
}

}  // namespace

// Every synchronous command of the table, dispatched the way a page's call is: those marked for
// the command thread never run on the main thread (here: the test's thread, which pumps the
// main-thread work), those marked for the main thread always do, also when they had to queue
// behind a long command; and they run in the order they were dispatched.
TEST(Dispatcher, EveryWaitingCommandRunsOffTheMainThreadInArrivalOrder) {
  framework::HeadlessApp app;
  const auto probes = synchronous_probes();
  ASSERT_EQ(probes.size(), 82u);
  const auto main_thread = std::this_thread::get_id();

  for (bool behind_a_long_command : {false, true}) {
    SCOPED_TRACE(behind_a_long_command ? "queued behind a long command" : "nothing queued");
    g_probe_runs.clear();
    std::promise<void> release;
    g_release = &release;
    const Command long_command{"run_command", Mode::CommandThread, blocker};
    std::atomic<size_t> answered{0};
    auto request = [&](std::string_view name) {
      return Request{std::string(name), *Payload::parse("{}"), app.get_window("main"),
                     [&](Answer) { ++answered; }};
    };
    if (behind_a_long_command) dispatch(long_command, app, request("run_command"));
    for (const Command& p : probes) {
      size_t before = answered;
      dispatch(p, app, request(p.name));
      if (!behind_a_long_command)  // one at a time, so each finds the queue empty
        while (answered == before) app.pump(1);
    }
    release.set_value();
    const size_t want = probes.size() + (behind_a_long_command ? 1 : 0);
    while (answered < want) app.pump(1);

    std::lock_guard lock(g_probe_mu);
    ASSERT_EQ(g_probe_runs.size(), probes.size());
    for (size_t i = 0; i < probes.size(); ++i) {
      const ProbeRun& run = g_probe_runs[i];
      EXPECT_EQ(run.name, probes[i].name) << "out of order at " << i;
      if (probes[i].mode == Mode::CommandThread) {
        EXPECT_NE(run.thread, main_thread) << run.name;
        EXPECT_GE(run.stack, size_t{8} << 20) << run.name;
      } else {
        EXPECT_EQ(run.thread, main_thread) << run.name;
      }
    }
  }
  g_release = nullptr;
}

namespace {

// Calls that a main-thread command lets in while it runs (a nested main loop, as a modal dialog
// runs one, hands the pages' next calls to the dispatcher).
const Command g_let_in[] = {{"fv_read_file", Mode::CommandThread, probe},
                            {"set_pet_enabled", Mode::MainThread, probe}};
std::atomic<size_t> g_let_in_answered{0};

Answer lets_calls_in(Call& c) {
  for (const Command& next : g_let_in)
    dispatch(next, c.app,
             Request{std::string(next.name), *Payload::parse("{}"), nullptr,
                     [](Answer) { ++g_let_in_answered; }});
  return probe(c);
}

}  // namespace

// A main-thread command that runs at once, with nothing queued, holds the calls that come in
// while it runs until it is done; then they run in the order they came, each where its mode says.
TEST(Dispatcher, CallsArrivingWhileAMainThreadCommandRunsAtOnceFollowIt) {
  framework::HeadlessApp app;
  {
    std::lock_guard lock(g_probe_mu);
    g_probe_runs.clear();
  }
  g_let_in_answered = 0;
  const Command first{"show_main_window", Mode::MainThread, lets_calls_in};
  bool answered = false;
  dispatch(first, app, Request{"show_main_window", *Payload::parse("{}"), nullptr, [&](Answer) {
                                 answered = true;
                               }});
  ASSERT_TRUE(answered) << "nothing was queued, so it ran inside dispatch()";
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       g_let_in_answered < std::size(g_let_in) && std::chrono::steady_clock::now() < end;)
    app.pump(1);
  ASSERT_EQ(g_let_in_answered, std::size(g_let_in)) << "the calls let in answered";

  std::lock_guard lock(g_probe_mu);
  ASSERT_EQ(g_probe_runs.size(), 3u);
  const auto main_thread = std::this_thread::get_id();
  EXPECT_EQ(g_probe_runs[0].name, "show_main_window");
  EXPECT_EQ(g_probe_runs[1].name, "fv_read_file");
  EXPECT_NE(g_probe_runs[1].thread, main_thread);
  EXPECT_EQ(g_probe_runs[2].name, "set_pet_enabled");
  EXPECT_EQ(g_probe_runs[2].thread, main_thread);
}

// The program does not stop its commands when it exits, so the application can go while
// synchronous commands wait behind a long one: the long one ends as it would have, and none of
// those waiting starts afterwards or reaches into the application that has gone.
TEST(Dispatcher, CommandsWaitingWhenTheApplicationGoesNeverStart) {
  auto app = std::make_unique<framework::HeadlessApp>();
  framework::HeadlessApp next_app;
  {
    std::lock_guard lock(g_probe_mu);
    g_probe_runs.clear();
  }
  std::promise<void> release;
  g_release = &release;
  std::promise<void> long_answered, next_answered;
  auto request = [](std::string_view name, std::promise<void>& answered) {
    return Request{std::string(name), *Payload::parse("{}"), nullptr,
                   [&answered](Answer) { answered.set_value(); }};
  };
  auto unanswered = [](std::string_view name) {
    return Request{std::string(name), *Payload::parse("{}"), nullptr,
                   [](Answer) { ADD_FAILURE() << "a command answered after its application"; }};
  };
  const Command long_command{"run_command", Mode::CommandThread, blocker};
  const Command on_main{"set_pet_enabled", Mode::MainThread, probe};
  const Command on_thread{"fv_read_file", Mode::CommandThread, probe};
  const Command next{"fv_path_exists", Mode::CommandThread, probe};
  g_blocking = false;
  dispatch(long_command, *app, request("run_command", long_answered));
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !g_blocking && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(g_blocking) << "the long command running";
  dispatch(on_main, *app, unanswered("set_pet_enabled"));
  dispatch(on_thread, *app, unanswered("fv_read_file"));
  // Another application's command queued last: once it has run, those before it had their turn.
  dispatch(next, next_app, request("fv_path_exists", next_answered));
  app.reset();
  release.set_value();
  using std::chrono::seconds;
  ASSERT_EQ(long_answered.get_future().wait_for(seconds(20)), std::future_status::ready);
  ASSERT_EQ(next_answered.get_future().wait_for(seconds(20)), std::future_status::ready);
  std::lock_guard lock(g_probe_mu);
  ASSERT_EQ(g_probe_runs.size(), 1u);
  EXPECT_EQ(g_probe_runs[0].name, "fv_path_exists");
  g_release = nullptr;
}

// Two pages interleave 1,000 synchronous calls without waiting for answers: writes and reads of
// one shared file (command thread) and each page's own window decorations (main thread). Every
// call takes effect in arrival order: each read sees the write made just before it, whichever
// page made it, and the answers come back in the order of the calls.
TEST(Dispatcher, InterleavedCallsFromTwoPagesTakeEffectInArrivalOrder) {
  framework::HeadlessApp app;
  auto dir =
      std::filesystem::temp_directory_path() / ("velmaro-order-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "shared.txt").string();
  std::ofstream(file) << "start";

  struct Sent {
    std::string window;
    std::string name;
    Json args;
    Json expect;  // the answer arrival order implies (nullptr: answers null)
  };
  std::mt19937 random(15);
  std::vector<Sent> sent;
  std::string content = "start";
  std::map<std::string, bool> decorated = {{"main", true}, {"game", true}};
  for (int i = 0; i < 1000; ++i) {
    std::string window = random() % 2 ? "main" : "game";
    switch (random() % 4) {
      case 0:
        content = window + "-" + std::to_string(i);
        sent.push_back({window,
                        "fv_write_file",
                        {{"path", file}, {"content", content}, {"encoding", "utf-8"}},
                        nullptr});
        break;
      case 1:
        sent.push_back({window, "fv_read_file", {{"path", file}}, content});
        break;
      case 2:
        decorated[window] = !decorated[window];
        sent.push_back(
            {window, "set_window_decorations", {{"decorations", decorated[window]}}, nullptr});
        break;
      default:
        sent.push_back({window, "is_window_decorations", Json::object(), decorated[window]});
    }
  }

  std::mutex mu;
  std::vector<std::pair<size_t, Answer>> answers;
  for (size_t i = 0; i < sent.size(); ++i) {
    Request req{sent[i].name, *Payload::parse(sent[i].args.dump()), app.get_window(sent[i].window),
                [&, i](Answer a) {
                  std::lock_guard lock(mu);
                  answers.emplace_back(i, std::move(a));
                }};
    ASSERT_TRUE(invoke_handler(app, std::move(req)));
  }
  for (;;) {
    {
      std::lock_guard lock(mu);
      if (answers.size() == sent.size()) break;
    }
    app.pump(1);
  }

  for (size_t i = 0; i < sent.size(); ++i) {
    auto& [index, answer] = answers[i];
    ASSERT_EQ(index, i) << "answer " << i << " came for call " << index;
    ASSERT_TRUE(answer.ok()) << sent[i].name << ": " << answer.error;
    Json got = sent[i].name == "fv_read_file" ? answer.json["content"] : answer.json;
    EXPECT_EQ(got, sent[i].expect)
        << "call " << i << ": " << sent[i].name << " from " << sent[i].window;
  }
  std::filesystem::remove_all(dir);
}
