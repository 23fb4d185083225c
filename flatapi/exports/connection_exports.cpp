// Exports over server connections, by the handle kr_con_InitConn gave. An
// unknown handle does nothing and returns the neutral result.
#include "exports/export_call.h"

using namespace flatapi;

namespace {

// body(connection) for a known handle; `neutral` otherwise.
template <typename Result, typename Body>
Result onConnection(std::string_view exportName, int32_t handle, Result neutral, Body&& body) noexcept {
  // Runs under exportCall with no text of its own, so a throw from FindConnection or from body is
  // reported as the last error and `neutral` comes back; an unknown handle also returns `neutral`,
  // but nothing is reported for it.
  return exportCall(exportName, nullptr, neutral, [&](FlatLibrary& state) {
    ServerConnection* connection = state.FindConnection(handle);
    return connection != nullptr ? body(*connection) : neutral;
  });
}

// The same lookup for exports without a result: an unknown handle skips body without a report, and
// a throw from body lands as the last error instead of escaping.
template <typename Body>
void withConnection(std::string_view exportName, int32_t handle, Body&& body) noexcept {
  exportCall(exportName, nullptr, [&](FlatLibrary& state) {
    if (ServerConnection* connection = state.FindConnection(handle)) body(*connection);
  });
}

// No copy is made: the pointer points into the string the getter returned by reference, so it
// stays valid only while that string is neither changed nor destroyed.
const char* textOf(const std::string& value) { return value.c_str(); }

}  // namespace

// A failure here returns 0 and leaves its report as the last error.
int32_t kr_con_InitConn(void) {
  return exportCall("kr_con_InitConn", nullptr, int32_t{0}, [](FlatLibrary& state) { return state.InitConnection(); });
}

// Unlike the other exports in this file, the handle is not looked up here first; it goes straight
// to UnInitConnection.
void kr_con_UnInitConn(int32_t connection) {
  exportCall("kr_con_UnInitConn", nullptr, [&](FlatLibrary& state) { state.UnInitConnection(connection); });
}

// Active is -1 and inactive is 0, and an unknown handle also gives 0, so a 0 does not by itself
// mean a known, inactive connection.
int32_t kr_con_GetActive(int32_t connection) {
  return onConnection("kr_con_GetActive", connection, int32_t{0},
                      [](ServerConnection& c) { return c.Active() ? -1 : 0; });
}

// Any nonzero `on` activates; a throw from activation or deactivation is caught by exportCall and
// becomes the last error.
void kr_con_SetActive(int32_t connection, int32_t on) {
  withConnection("kr_con_SetActive", connection, [&](ServerConnection& c) { c.SetActive(on != 0); });
}

// An unknown handle returns nullptr, not an empty string.
const char* kr_con_GetHost(int32_t connection) {
  return onConnection("kr_con_GetHost", connection, static_cast<const char*>(nullptr),
                      [](ServerConnection& c) { return textOf(c.Host()); });
}

// The text is copied into a std::string before it is stored, so the caller's buffer need not
// outlive the call.
void kr_con_SetHost(int32_t connection, const char* host) {
  withConnection("kr_con_SetHost", connection, [&](ServerConnection& c) { c.SetHost(std::string(textArgument(host))); });
}

int32_t kr_con_GetPort(int32_t connection) {
  return onConnection("kr_con_GetPort", connection, int32_t{0}, [](ServerConnection& c) { return c.Port(); });
}

// The port is passed on as given; nothing here checks its range.
void kr_con_SetPort(int32_t connection, int32_t port) {
  withConnection("kr_con_SetPort", connection, [&](ServerConnection& c) { c.SetPort(port); });
}

const char* kr_con_GetUser(int32_t connection) {
  return onConnection("kr_con_GetUser", connection, static_cast<const char*>(nullptr),
                      [](ServerConnection& c) { return textOf(c.User()); });
}

void kr_con_SetUser(int32_t connection, const char* user) {
  withConnection("kr_con_SetUser", connection, [&](ServerConnection& c) { c.SetUser(std::string(textArgument(user))); });
}

// Same pointer rules as the other getters: it points into the connection's stored password string.
const char* kr_con_GetPassword(int32_t connection) {
  return onConnection("kr_con_GetPassword", connection, static_cast<const char*>(nullptr),
                      [](ServerConnection& c) { return textOf(c.Password()); });
}

void kr_con_SetPassword(int32_t connection, const char* password) {
  withConnection("kr_con_SetPassword", connection,
                 [&](ServerConnection& c) { c.SetPassword(std::string(textArgument(password))); });
}

const char* kr_con_GetServerName(int32_t connection) {
  return onConnection("kr_con_GetServerName", connection, static_cast<const char*>(nullptr),
                      [](ServerConnection& c) { return textOf(c.ServerName()); });
}

void kr_con_SetServerName(int32_t connection, const char* name) {
  withConnection("kr_con_SetServerName", connection,
                 [&](ServerConnection& c) { c.SetServerName(std::string(textArgument(name))); });
}

const char* kr_con_GetGroupName(int32_t connection) {
  return onConnection("kr_con_GetGroupName", connection, static_cast<const char*>(nullptr),
                      [](ServerConnection& c) { return textOf(c.GroupName()); });
}

void kr_con_SetGroupName(int32_t connection, const char* name) {
  withConnection("kr_con_SetGroupName", connection,
                 [&](ServerConnection& c) { c.SetGroupName(std::string(textArgument(name))); });
}
