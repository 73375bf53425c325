// Whole answers of the declaration lookup, kept across calls while nothing they were drawn from
// has changed.
//
// The editor asks the same questions again and again (every file it opens asks for the project's
// global declarations and imports react), and even with every file kept (file_cache.h), telling
// that nothing changed takes a status call for each folder and source a scan passed. Instead, the
// folders that an answer was drawn from are watched with the system's change notification, and
// the answer is given again while no change to one of the entries it looked at was reported.
//
// An answer is kept only once every entry it looked at was watched before it was made, so a
// change made while it was made, or before the entry was watched, is never missed. Where a
// folder cannot be watched (a network or user-space file system, which report only their own
// changes, or the system's limit of watches reached), answers drawn from it are made on every
// call, as before. What the notification does not report: a file changed through a memory
// mapping, or through a hard link in a folder that is not watched.
#pragma once

#include <functional>
#include <string>

#include "common/answer.h"

namespace velmaro::ts {

// The answer `make` gives for `key`: made within a DiskMemo, and kept while it stands.
Answer watched_answer(const std::string& key, const std::function<Answer()>& make);

}  // namespace velmaro::ts
