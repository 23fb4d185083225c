// The password of the configuration files' enciphered form. Every existing
// installation's files are enciphered with this legacy value, so it stays the
// default; the program takes it from its settings, never from this header
// directly, and never writes it anywhere.
#pragma once

#include <string>

namespace surva {

inline constexpr const char* kLegacyConfigPassword = "KVM847]=!@;~";

struct ConfigFileSettings {
  std::string password = kLegacyConfigPassword;  // cp1252
};

}  // namespace surva
