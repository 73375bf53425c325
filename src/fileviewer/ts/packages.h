// Finding packages and their declaration files below the node_modules folders of a folder and
// of every folder above it. Each lookup answers a native path or none; nothing here fails.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fileviewer/ts/parse.h"

namespace velmaro::ts {

using MaybePath = std::optional<std::string>;

// The package.json of `dir`, from the cache while it is unchanged; none when it is missing, over
// the cap, unreadable or broken.
std::shared_ptr<const Manifest> read_package_manifest(const std::string& dir);
// The declaration file a package offers: its types entry, its `main` as .d.ts, then the usual
// index.d.ts places.
MaybePath package_type_entry(const std::string& dir);
// node_modules/<spec> of the nearest folder from `start` up that has it.
MaybePath find_package_dir(const std::string& start, std::string_view spec);
// The entry of the nearest node_modules/@types/<types name of `name`>.
MaybePath find_types_package_entry(const std::string& start, std::string_view name);
// A declaration file for `subpath` inside the nearest @types package of `name`.
MaybePath find_types_subpath(const std::string& start, std::string_view name,
                             std::string_view subpath);
// The declaration file of a Node built-in module ("fs", "node:fs", "fs/promises") in the
// nearest @types/node.
MaybePath node_builtin_types(const std::string& start, std::string_view spec);
// The declaration file for a bare specifier: the package, its @types package, or a built-in.
MaybePath resolve_type_reference(const std::string& start, std::string_view spec);

}  // namespace velmaro::ts
