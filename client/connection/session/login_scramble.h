// The reversible character scramble the server expects on login data and on
// the compression password. It hides nothing from anyone who knows it; it is
// the protocol's, and the client cannot change it without the server. These
// texts are therefore never logged or kept anywhere but in the request.
#pragma once

#include <string>
#include <string_view>

namespace vantor {

// Every byte 30-129 is shifted by the amount its decade takes (30-39 by -25,
// 40-49 by -15, 50-59 by -35, 60-69 by +5 ... 120-129 by +125); other bytes
// stay as they are.
std::string LoginScramble(std::string_view text);

}  // namespace vantor
