/*
 * Supplies what the Linux and console-tool implementations share: the clock, the base class's
 * identity and path answers, the process-wide instance, and the running and decoding of tools. A
 * tool's raw bytes come back from run_system_tool, and the callers turn them into text or process
 * ids with the decoders here. The shared instance is built on first use under a mutex, but the
 * reference handed out is used without it, so replacing the instance invalidates references
 * obtained earlier.
 */
#include "platform/system_ops.h"

#include <unistd.h>

#include <mutex>
#include <thread>

#include "common/text.h"
#include "platform/process.h"

namespace velmaro::platform {
namespace {

class RealClock : public Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

std::mutex g_ops_mu;
std::unique_ptr<SystemOps> g_ops;

// The caller must ensure that `bytes` holds at least two bytes for each of `units`. A valid
// surrogate pair uses two units: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
// surrogate without its partner becomes U+FFFD.
std::string utf16le_to_utf8(std::string_view bytes, size_t units) {
  auto unit = [&](size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  };
  std::string out;
  for (size_t i = 0; i < units; ++i) {
    char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
        unit(i + 1) <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace

Clock& real_clock() {
  static RealClock clock;
  return clock;
}

SystemOps::SystemOps(SystemOpsOptions options)
    : clock_(options.clock ? options.clock : &real_clock()), options_(std::move(options)) {}

std::optional<std::string> SystemOps::package_family_name() const {
  if (options_.package_family && !trim(*options_.package_family).empty())
    return std::string(trim(*options_.package_family));
  return std::nullopt;
}

Expected<std::string> SystemOps::own_exe_path() const {
  if (options_.own_exe) return *options_.own_exe;
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return failure(os_error_text(errno));
  // readlink returns a length and writes no terminator, so the buffer is cut to the bytes it
  // filled.
  buf.resize(static_cast<size_t>(n));
  return buf;
}

SystemOps& system_ops() {
  std::lock_guard lock(g_ops_mu);
  if (!g_ops) g_ops = make_linux_system_ops();
  return *g_ops;
}

void install_system_ops(std::unique_ptr<SystemOps> ops) {
  std::lock_guard lock(g_ops_mu);
  g_ops = std::move(ops);
}

std::optional<ToolRun> run_system_tool(const std::vector<std::string>& argv) {
  RunOptions o;
  o.spawn.argv = argv;
  o.timeout = std::chrono::seconds(10);
  auto r = run(o);
  if (!r || r->timed_out) return std::nullopt;
  // A death by signal is folded into the exit code as shells do it, so signal 9 gives 137 and
  // cannot pass for success.
  return ToolRun{r->status.signal ? 128 + r->status.signal : r->status.code, std::move(r->out)};
}

std::string decode_console_output(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE)
    return utf16le_to_utf8(bytes.substr(2), bytes.size() / 2 - 1);
  size_t zeros = 0;
  for (char c : bytes) zeros += c == '\0';
  // Mostly ASCII text in UTF-16LE has a zero in nearly every second byte. With 20 bytes, 6 zeros
  // pass (24 > 20) and 5 do not.
  if (bytes.size() > 16 && zeros * 4 > bytes.size())
    return utf16le_to_utf8(bytes, bytes.size() / 2);
  return lossy_utf8(bytes);
}

std::optional<uint32_t> parse_u32(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  // Ten digits are enough for 4294967295 and keep the 64-bit sum from overflowing; the range check
  // below then refuses 4294967296.
  if (t.empty() || t.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(v);
}

std::vector<uint32_t> parse_tasklist_pids(std::string_view text) {
  std::vector<uint32_t> pids;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    // Without a further newline, start moves past the end, so the last line is still read and the
    // loop stops.
    start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    size_t c1 = line.find(',');
    if (c1 == std::string_view::npos) continue;
    std::string_view field = line.substr(c1 + 1);
    field = field.substr(0, field.find(','));
    field = trim(field);
    while (!field.empty() && field.front() == '"') field.remove_prefix(1);
    while (!field.empty() && field.back() == '"') field.remove_suffix(1);
    if (auto pid = parse_u32(field)) pids.push_back(*pid);
  }
  return pids;
}

}  // namespace velmaro::platform
