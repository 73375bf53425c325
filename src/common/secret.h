// Unguessable names for things handed to one party only (the page bridge's secret, one-time
// byte and file names), and their comparison.
#pragma once

#include <string>

namespace velmaro {

// 32 bytes from the kernel's random source as 64 lower-case hex digits.
std::string random_secret();
// Equal texts, compared in a time that does not depend on where they differ.
bool same_secret(const std::string& a, const std::string& b);

}  // namespace velmaro
