// What the connection needs of a dataset that uses it (a table or a query):
// the connection keeps a list of them so that it can close, reopen and
// finally detach them. The datasets implement this interface; the connection
// never owns them. A dataset registers with AddDataSetToList and must leave
// the list (RemoveDataSetFromList) before it is destroyed.
#pragma once

#include <stdexcept>

namespace vantor {

class TVantorConnectionUser {
 public:
  virtual ~TVantorConnectionUser() = default;
  virtual bool Active() const = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  // True for a table (tables are reopened and take part in transactions).
  virtual bool IsTable() const = 0;
  // Drops the dataset's link to the connection; it must unregister itself
  // (RemoveDataSetFromList) while doing so.
  virtual void UnlinkConnection() = 0;
};

// A dataset's failure to open that the user should see: the connection shows
// its message and goes on with the next table.
class EConnectionUserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vantor
