// TVantorConnection: the component through which tables, queries and the
// flat interface reach a database server. It is built in layers, each a
// class of its own folder, lowest first:
//   socket/   TVnMXE, TVnMXESocket, TVnMXEClient  the IPv4 stream socket
//   frames/   TVantorFrameClient                 request and answer frames, pushes
//   session/  TVantorSession                     login, state, datasets, relay
//   requests/ TVantorEngineRequests              the vn_ twins of the engine's entry points
//   paging/   TVantorTablePaging                 table opening and record paging
//   sql/      TVantorSqlRequests                 SQL on the server or through the local library
//   files/    TVantorServerFiles                 server files and administration
// One thread uses a connection: the one that created it.
#pragma once

#include "files/server_files.h"

namespace vantor {

class TVantorConnection : public TVantorServerFiles {
 public:
  TVantorConnection() = default;
};

}  // namespace vantor
