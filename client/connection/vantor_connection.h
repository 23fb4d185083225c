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
// The session makes it a ServerConnection, the interface through which a
// table in server mode reaches it. One thread uses a connection: the one
// that created it.
#pragma once

#include "files/server_files.h"

namespace vantor {

class TVantorConnection : public TVantorServerFiles {
 public:
  TVantorConnection() = default;
  // Closes and lets go of the datasets while the whole connection still
  // stands: a closing table sends its requests through every layer.
  ~TVantorConnection() override { ReleaseDataSets(); }
};

}  // namespace vantor
