// Engine installation: the engines folder, finding an engine's executable, and downloading and
// unpacking an engine the first time it is needed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/engine_manager.h"

namespace velmaro::engine {

inline constexpr const char* kProgressEvent = "engine-download-progress";
// Unpacking stops past this many bytes in all, so a crafted archive cannot fill the disk.
inline constexpr uint64_t kExtractCapBytes = uint64_t{4} << 30;

struct EngineFiles {
  const char* archive;      // "pikafish.7z"
  const char* folder;       // unpack folder, also the engine's name in events: "pikafish"
  const char* executable;   // "pikafish-bmi2"
  const char* primary_sub;  // "pikafish/Linux"
  bool zip;                 // unpacked by our ZIP reader, else by 7zr
};
const EngineFiles& engine_files(EngineKind kind);

// <local app data>/Velmaro/engines, created when missing.
// Errors: "无法获取资源目录: …", "创建引擎目录失败: <os error>".
Expected<std::string> engines_dir();

// {base}: ENGINE_DOWNLOAD_BASE_URL (trimmed) when set and not empty, else the built-in origin;
// trailing "/" removed, then "/<bucket>/engines" appended.
std::string download_base();

std::optional<std::string> find_engine_exe(EngineKind kind);
// Gives the file its execute bits (downloaded files arrive without them).
void make_executable(const std::string& path);

// Finds the executable, installing the engine first when it is missing.
Expected<std::string> ensure_engine(EngineKind kind, framework::Emitter& events);

struct DownloadSettings {
  // A transfer slower than 1 byte/s for this long fails instead of hanging the start.
  long low_speed_seconds = 60;
  long connect_timeout_seconds = 30;
  int attempts = 3;
};
// Downloads `url` to `target` through "<target without extension>.7z.part"; `tester` (7zr) tests
// .7z archives before they replace the target.
Status download_engine_file(const std::string& url, const std::string& target,
                            const std::string& name, const std::optional<std::string>& tester,
                            framework::Emitter& events, const DownloadSettings& settings = {});
// The ".part" path for a target: its extension replaced by "7z.part".
std::string part_path(const std::string& target);
// Whether a URL may be downloaded: https, or http to a loopback address.
bool download_url_allowed(const std::string& url);

// Runs "<7zr> x <archive> -o<destination> -y" after checking the archive's listing.
Status extract_7z(const std::string& tool, const std::string& archive,
                  const std::string& destination, uint64_t cap = kExtractCapBytes);

}  // namespace velmaro::engine
