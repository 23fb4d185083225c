// The server's name of a path that lies on a network file system (CIFS/SMB
// or NFS), found through the mount table: /mnt/share/a with //server/data
// mounted on /mnt/share gives //server/data/a. Paths on local file systems,
// and relative ones, have none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace surva {

// mountinfo: the text of /proc/self/mountinfo.
std::optional<std::string> networkNameOf(const std::string& path, std::string_view mountinfo);

}  // namespace surva
