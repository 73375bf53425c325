// Copying dropped, pasted or copied items into a workspace folder (fv_import_paths). A name that
// is taken is never overwritten: the item gets the next free "name (n).ext" instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/answer.h"
#include "common/expected.h"

namespace velmaro::fileviewer {

struct FvImportRename {
  std::string name;
  std::string new_name;
};
struct FvImportFailure {
  std::string path;  // as sent
  std::string error;
};
struct FvImportResult {
  uint64_t copied = 0;
  std::vector<FvImportRename> renamed;
  std::vector<FvImportFailure> failed;
};

// Fails as a whole only for a missing or non-folder `dest_dir`; everything else is per item.
// Folders are copied with their regular files and subfolders; links, FIFOs, sockets and devices
// inside them are skipped. Files keep their mode bits and modification time.
Expected<FvImportResult> import_paths(const std::string& dest_dir,
                                      const std::vector<std::string>& paths);
nlohmann::ordered_json to_json(const FvImportResult& r);

}  // namespace velmaro::fileviewer
