// Desktop notifications ("toasts") for the moments the user is not looking at the main window: a
// finished reply with a reply box, or an approval request with allow and deny buttons. They go to
// the desktop's notification service; a click or a typed reply comes back to the pages as the
// events "notification-reply" and "notification-approval", or brings the main window up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/answer.h"
#include "common/args.h"
#include "framework/app.h"

namespace velmaro::shell {

struct ToastRequest {
  std::string title;
  std::string body;
  std::optional<std::string> session_id;  // asks for the reply form
  std::optional<std::string> reply_text;
  std::optional<std::string> view_text;
  std::optional<std::string> reply_placeholder;
  std::optional<std::string> approval_token;  // asks for the approval buttons; wins over the reply
  std::optional<std::string> allow_text;
  std::optional<std::string> deny_text;
};

// Reads the command's arguments in their order; the reader records a rejection.
ToastRequest read_toast_request(Args& args);

// The command: false when the main window is in front (nothing else happens), true once a toast
// is shown, else "发送桌面通知失败: " and the cause. Every call to the notification service of one
// command shares one deadline of three seconds, so a hung service never holds the caller longer.
Answer notify_when_main_hidden(framework::AppHandle& app, const ToastRequest& request);

// "&", "<", ">" and the double quote as entities; the apostrophe stays.
std::string escape_toast_xml(std::string_view text);
// The Exec value of a desktop entry that runs `program` with no arguments: quoted, escaped and
// with "%" doubled, so the launcher gets exactly `program` back.
std::string desktop_exec_value(std::string_view program);

}  // namespace velmaro::shell
