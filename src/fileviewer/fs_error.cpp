/*
 * Builds each message by appending ready-worded pieces in a fixed order, with no escaping or
 * translation. Failures given as an error number are turned into text by io_cause first and then
 * take the same path as those with a worded cause, so both share one layout.
 */
#include "fileviewer/fs_error.h"

#include "common/text.h"

namespace velmaro::fileviewer {

std::string format_fs_error(std::string_view action, std::string_view object,
                            std::string_view cause) {
  std::string out;
  // The fixed pieces take 10 bytes in UTF-8, 8 for the word with its two spaces and 2 for the
  // colon and space, so 12 is enough.
  out.reserve(action.size() + object.size() + cause.size() + 12);
  out.append(action).append(" 失败 ").append(object).append(": ").append(cause);
  return out;
}

std::string format_fs_error(std::string_view action, std::string_view object, int errnum) {
  return format_fs_error(action, object, io_cause(errnum));
}

std::string io_cause(int errnum) {
  return os_error_text(errnum);
}

std::string precondition_error(std::string_view sentence, std::string_view path) {
  std::string out(sentence);
  out.append(": ").append(path);
  return out;
}

std::string background_task_error(std::string_view action, std::string_view description) {
  std::string out(action);
  out.append("失败: 后台任务异常 (").append(description).append(")");
  return out;
}

std::string display_path(std::string_view path) {
  return lossy_utf8(path);
}

}  // namespace velmaro::fileviewer
