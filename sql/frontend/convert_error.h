// The conversion and general errors of the platform that the SQL front end
// raises where the system raises them (number, date and GUID texts, parameter
// access). They are distinct from EKDExpt, which carries an error code.
#pragma once

#include <stdexcept>
#include <string>

namespace mxesql {

// A text that does not convert to the wanted value.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The platform's general exception with a message.
class EGeneralError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A whole number too large for the type it is to be held in.
class EIntOverflow : public std::runtime_error {
 public:
  EIntOverflow() : std::runtime_error("Integer overflow") {}
};

// A list index outside the list.
class EListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace mxesql
