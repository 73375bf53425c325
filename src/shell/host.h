// Host facts and small services a web page cannot perform: folders, the host name, saving
// downloaded bytes into the temporary folder, running a program, the calling window's decorations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/answer.h"
#include "framework/app.h"

namespace velmaro::shell {

Answer open_directory(const std::string& path);
Answer make_directory(const std::string& path);
Answer get_home_dir();
Answer get_platform();
Answer get_temp_dir();
Answer get_local_hostname();
Answer get_host_target();
Answer run_command(const std::string& program, const std::vector<std::string>& args);
Answer save_file(const std::string& path, const std::vector<uint8_t>& content);
Answer set_window_decorations(framework::Window* window, bool decorations);
Answer is_window_decorations(framework::Window* window);

// The folders save_file may write into, in order: $TMPDIR (else /tmp), then /tmp.
std::vector<std::string> allowed_save_folders();

}  // namespace velmaro::shell
