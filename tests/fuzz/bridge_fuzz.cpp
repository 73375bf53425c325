// A page's message to the command bridge: the command's name, then its argument text. Whatever
// arrives, the page gets one answer that is JSON (a value or a rejection text), and an event a
// page emits reaches the other pages as JSON with the payload it sent.
#include "common/args.h"
#include "fuzz_check.h"
#include "shell/dispatcher.h"

using namespace velmaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view message = fuzz::as_text(data, size);
  size_t cut = message.find('\n');
  std::string_view name = message.substr(0, cut);
  std::string_view args = cut == std::string_view::npos ? "" : message.substr(cut + 1);

  std::string error;
  auto payload = Payload::parse(args.empty() ? "{}" : args, &error);
  if (!payload) {
    Answer refused = Answer::fail("invalid args: " + error);
    FUZZ_CHECK(fuzz::is_json_text(dump_json(Json(refused.error))));
    return 0;
  }
  if (!shell::find_command(name)) {
    std::string text = shell::command_not_found(name);
    FUZZ_CHECK(fuzz::is_json_text(dump_json(Json(text))));
  }

  // An event's payload as `emit` and `emit_to` read it and send it on.
  Args a("plugin:event|emit", *payload);
  std::string event = a.text("event");
  Json sent = a.record<Json>(
      "payload", [](const Field& f, std::string*) { return std::optional<Json>(f.json()); });
  if (a.ok()) {
    Json envelope = {{"event", event}, {"payload", sent}};
    std::string text = dump_json(envelope);
    FUZZ_CHECK(fuzz::is_json_text(text));
    FUZZ_CHECK(Json::parse(text)["payload"] == payload->value["payload"]);
  } else {
    FUZZ_CHECK(fuzz::is_json_text(dump_json(Json(a.error()))));
  }
  return 0;
}
