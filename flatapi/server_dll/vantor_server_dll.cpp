/*
 * Calls a procedure of a server library through a connection. SetProcName fetches the procedure's
 * parameters from the server. ExecProc writes them into the connection's request stream, runs the
 * call and reads the reply back into the same parameter list, result code and message. Free
 * notifications in both directions set connection_ to null when the connection is freed, so later
 * calls throw "No VantorConnection specified" and do not use it.
 */
#include "server_dll/vantor_server_dll.h"

#include <new>

namespace flatapi {
namespace {

constexpr char kSetParamsFailed[] = "VantorServerDLL.InternalSetParams";

// The message without the blanks and zero bytes that pad it to its field.
std::string shownMessage(std::string message) {
  while (!message.empty() && (message.back() == ' ' || message.back() == '\0')) message.pop_back();
  return message;
}

}  // namespace

void TVantorServerDLL::SetVantorConnection(vantor::TVantorConnection* connection) {
  // Setting the same connection again returns here, so no notification is registered a second
  // time.
  if (connection == connection_) return;
  if (connection_ != nullptr) {
    // Neither end may tell the other of its end any more.
    connection_->RemoveFreeNotification(this);
    // Both registrations are dropped, so the old connection's later removal no longer reaches this
    // component.
    RemoveFreeNotification(connection_);
  }
  connection_ = connection;
  if (connection_ != nullptr) connection_->FreeNotification(this);
}

void TVantorServerDLL::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  vcl::TComponent::Notification(component, operation);
  if (operation == vcl::TOperation::opRemove && component == connection_) connection_ = nullptr;
}

vantor::TVantorConnection& TVantorServerDLL::ConnectedConnection() {
  if (connection_ == nullptr) throw EVantorServerDLL("No VantorConnection specified");
  if (!connection_->Active()) throw EVantorServerDLL("Not connected");
  return *connection_;
}

void TVantorServerDLL::SetProcName(const std::string& name) {
  if (name == procName_) return;
  // The parameters are cleared even without a connection, so the list never belongs to another
  // procedure.
  params_.Clear();
  procName_ = name;
  if (connection_ == nullptr) return;
  vantor::TVantorConnection& connection = ConnectedConnection();
  // A null reply leaves the list empty.
  if (vcl::TMemoryStream* reply = connection.vn_SetDLLProcName(databaseName_, procName_)) InternalGetParams(reply);
}

bool TVantorServerDLL::ExecProc() {
  vantor::TVantorConnection& connection = ConnectedConnection();
  // The connection is checked first, so without one its error wins even when the name is empty
  // too.
  if (procName_.empty()) throw EVantorServerDLL("ProcName is empty!");
  // InternalSetParams reads connection_ with no null check; ConnectedConnection above has already
  // ensured it.
  if (!InternalSetParams()) return false;
  vcl::TMemoryStream* reply = connection.vn_ExecDLLProc();
  if (reply == nullptr) return false;
  InternalGetParams(reply);
  if (resultCode_ == 0) return true;
  // The thrown text drops the padding of the 255-byte field, while OnError gets message_ as it
  // came.
  if (!OnError) throw EVantorServerDLL(shownMessage(message_));
  // The handler has the failure; the request itself went through.
  OnError(*this, message_, resultCode_);
  return true;
}

bool TVantorServerDLL::InternalSetParams() {
  vcl::TMemoryStream& request = connection_->WriteStream();
  request.Clear();
  try {
    request.WriteText(WriteParamBlock(databaseName_, procName_, params_));
  } catch (const std::bad_alloc&) {
    request.Clear();
    // Only an allocation failure while building the block lands here; the request is emptied so
    // nothing half-written is sent.
    message_ = kSetParamsFailed;
    if (!OnError) throw EVantorServerDLL(message_);
    OnError(*this, message_, -1);
    return false;
  }
  // Rewound so that sending reads the block from its start.
  request.SetPosition(0);
  return true;
}

void TVantorServerDLL::InternalGetParams(vcl::TMemoryStream* reply) {
  const std::vector<uint8_t>& bytes = reply->Bytes();
  // A damaged reply throws before the two assignments below, so the result code and message of the
  // previous call stay.
  const DllReply read =
      ReadReplyBlock(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), params_);
  resultCode_ = read.resultCode;
  message_ = read.message;
}

void TVantorServerDLL::Loaded() {
  // Only the database name is passed on; without a connection nothing happens.
  if (connection_ != nullptr) connection_->SetDataBaseName(databaseName_);
}

}  // namespace flatapi
