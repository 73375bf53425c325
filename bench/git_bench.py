#!/usr/bin/env python3
"""fv_git_status and fv_git_log against the same git command lines run directly, in one run.

Builds a repository of 50,000 files with 2,000 changed (and one of 600 commits for the log) in a
temp folder, then times N calls through the command harness (one process, so its own start-up is
paid once) against N direct runs of git with the same arguments and environment. Prints the median
of the per-round ratios.

  python3 bench/git_bench.py [build-dir]     (default: build-bench, built with -DVELMARO_BENCH=ON
                                              or any build that has velmaro-call)
"""
import json, os, shutil, statistics, subprocess, sys, tempfile, time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-bench")
CALL = os.path.join(BUILD, "velmaro-call")
FILES, CHANGED, COMMITS, CALLS, ROUNDS = 50_000, 2_000, 600, 10, 9

PREFIX = ["git", "-c", "core.quotepath=false", "-c", "core.fsmonitor=false", "-C"]
BASE_ENV = {"GIT_TERMINAL_PROMPT": "0", "GIT_PAGER": "cat", "GIT_LITERAL_PATHSPECS": "1",
            "GIT_OPTIONAL_LOCKS": "0"}
LOG_FORMAT = "--format=%H%x1f%an%x1f%ae%x1f%at%x1f%s%x1f%b%x00"


def git(cwd, *args, env=None, input=None):
    return subprocess.run(["git", "-C", cwd, *args], check=True, capture_output=True, env=env,
                          input=input)


def make_status_repo(tmp):
    repo = os.path.join(tmp, "status")
    git(tmp, "init", "-q", "-b", "main", repo)
    for i in range(FILES):
        d = os.path.join(repo, f"d{i // 500:03d}")
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, f"f{i:05d}.txt"), "w") as f:
            f.write(f"file {i}\n")
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", "all files")
    step = FILES // CHANGED
    for i in range(0, FILES, step):
        with open(os.path.join(repo, f"d{i // 500:03d}", f"f{i:05d}.txt"), "a") as f:
            f.write("changed\n")
    git(repo, "status", "--porcelain")  # settle the index's stat data once, as a user's would be
    return repo


def make_log_repo(tmp):
    repo = os.path.join(tmp, "log")
    git(tmp, "init", "-q", "-b", "main", repo)
    stream = []
    for i in range(COMMITS):
        msg = f"commit {i}\n\nbody line for commit {i}\n".encode()
        stream.append(b"commit refs/heads/main\n")
        stream.append(f"committer Bench <bench@example.com> {1700000000 + i} +0000\n".encode())
        stream.append(f"data {len(msg)}\n".encode() + msg)
        stream.append(f"M 644 inline f.txt\ndata {len(str(i)) + 1}\n{i}\n".encode())
    git(repo, "fast-import", "--quiet", input=b"".join(stream))
    git(repo, "checkout", "-q", "main")
    return repo


def time_direct(repo, args, extra_env=None):
    env = dict(os.environ, **BASE_ENV, **(extra_env or {}))
    start = time.perf_counter()
    for _ in range(CALLS):
        subprocess.run(PREFIX + [repo] + args, check=True, capture_output=True, env=env)
    return (time.perf_counter() - start) / CALLS


def time_harness(command, payload):
    line = f"{command} {json.dumps(payload)}\n"
    start = time.perf_counter()
    out = subprocess.run([CALL, "-"], input=(line * CALLS).encode(), check=True,
                         capture_output=True).stdout
    elapsed = time.perf_counter() - start
    assert out.count(b'"ok"') == CALLS, out[:300]
    return elapsed / CALLS


def compare(name, harness, direct, goal):
    # Alternate the two in every round so that a change in machine load hits both alike.
    ours, peer = [], []
    for _ in range(ROUNDS):
        ours.append(harness())
        peer.append(direct())
    ratio = statistics.median(o / p for o, p in zip(ours, peer))
    goal_text = f" (goal <= {goal}x)" if goal else ""
    print(f"{name}: {statistics.median(ours) * 1000:.1f} ms vs git directly "
          f"{statistics.median(peer) * 1000:.1f} ms -> {ratio:.2f}x{goal_text}")


def main():
    if not os.path.exists(CALL):
        sys.exit(f"{CALL} is missing: build the tree first")
    tmp = tempfile.mkdtemp(prefix="velmaro-git-bench-")
    try:
        status_repo = make_status_repo(tmp)
        log_repo = make_log_repo(tmp)
        compare(f"fv_git_status ({FILES} files, {CHANGED} changed)",
                lambda: time_harness("fv_git_status", {"path": status_repo}),
                lambda: time_direct(status_repo, ["status", "--porcelain=v1", "-z", "--branch"],
                                    {"LC_ALL": "C"}),
                1.15)
        compare(f"fv_git_log (500 of {COMMITS} commits)",
                lambda: time_harness("fv_git_log", {"path": log_repo, "limit": 500, "skip": 0}),
                lambda: time_direct(log_repo, ["log", LOG_FORMAT, "--no-color", "-n", "500",
                                               "--skip", "0", "--"]),
                None)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
