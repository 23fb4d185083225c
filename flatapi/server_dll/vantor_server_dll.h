// TVantorServerDLL: calls a procedure of a library on the database server.
// It names a server database and a procedure, learns the procedure's
// parameters from the server, sends their values, runs the procedure and
// reads back the result code, the message and the parameters. It talks only
// through a TVantorConnection. A call that fails is reported as failed,
// whether or not an OnError handler was told of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "params/params.h"
#include "server_dll/dll_param_block.h"
#include "vantor_connection.h"
#include "vcl/component.h"

namespace flatapi {

class TVantorServerDLL : public vcl::TComponent {
 public:
  using TExecDLLErrorEvent = std::function<void(TVantorServerDLL& sender, const std::string& errorMsg, int32_t errorNo)>;

  static constexpr char kVersion[] = "7.0.14.0";

  explicit TVantorServerDLL(vcl::TComponent* owner = nullptr) : vcl::TComponent(owner) {}

  vantor::TVantorConnection* VantorConnection() const noexcept { return connection_; }
  // The component hears when the connection is freed and then has none.
  void SetVantorConnection(vantor::TVantorConnection* connection);
  const std::string& DatabaseName() const noexcept { return databaseName_; }
  void SetDatabaseName(const std::string& name) { databaseName_ = name; }
  const std::string& ProcName() const noexcept { return procName_; }
  // A new name clears the parameters and, with a connection, asks the server
  // for the procedure's parameters. Throws "Not connected" over an inactive one.
  void SetProcName(const std::string& name);
  TParams& ProcParams() noexcept { return params_; }
  const char* Version() const noexcept { return kVersion; }

  // Of the last call.
  int32_t ResultCode() const noexcept { return resultCode_; }
  const std::string& Message() const noexcept { return message_; }

  // Runs the procedure: false when the request failed, true when it went
  // through. A non-zero result code goes to OnError (true is returned) or,
  // without OnError, raises EVantorServerDLL with the procedure's message. Throws "No VantorConnection specified", "Not
  // connected" and "ProcName is empty!".
  bool ExecProc();

  // Copies the database name into the connection's, as after loading a form.
  void Loaded() override;

  TExecDLLErrorEvent OnError;

 protected:
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

 private:
  vantor::TVantorConnection& ConnectedConnection();
  // Writes the call into the connection's request stream; false when it
  // could not be built and OnError was told.
  bool InternalSetParams();
  void InternalGetParams(vcl::TMemoryStream* reply);

  vantor::TVantorConnection* connection_ = nullptr;
  std::string databaseName_;
  std::string procName_;
  TParams params_;
  int32_t resultCode_ = 0;
  std::string message_;
};

}  // namespace flatapi
