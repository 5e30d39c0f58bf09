// The built disc's files as the test programs read them: each file is read
// once per program and its bytes shared, since most part scenes and screen
// kits load the same storages again and again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The file below the built disc folder ("UI/ui.ovs"), or null when it
// cannot be read (a file that appears later is read then).
std::shared_ptr<const std::vector<uint8_t>> DiscFile(const std::string& path);
