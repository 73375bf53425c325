// The error texts of the file viewer's file commands. Every failure is one user-facing string:
//   I/O failure     "{action} 失败 {object}: {cause}"
//   precondition    "{sentence}: {path}"
//   background task "{action}失败: 后台任务异常 ({description})"
// The object is the path exactly as the page sent it, unless a derived path (a parent folder, a
// temporary sibling, a directory entry) is named; derived paths appear in their display form.
#pragma once

#include <string>
#include <string_view>

namespace velmaro::fileviewer {

// "{action} 失败 {object}: {cause}"; `cause` is already text (see io_cause).
std::string format_fs_error(std::string_view action, std::string_view object,
                            std::string_view cause);
// The same, with the cause of an operating-system error number.
std::string format_fs_error(std::string_view action, std::string_view object, int errnum);

// The text of an operating-system error: "<system message> (os error N)".
std::string io_cause(int errnum);

// "{sentence}: {path}", for a check that failed before anything changed.
std::string precondition_error(std::string_view sentence, std::string_view path);

// "{action}失败: 后台任务异常 ({description})", for blocking work that did not complete.
std::string background_task_error(std::string_view action, std::string_view description);

// A path we made up ourselves (a parent, a sibling) as shown in messages: bytes that are not
// UTF-8 become U+FFFD, so the message is always valid text.
std::string display_path(std::string_view path);

}  // namespace velmaro::fileviewer
