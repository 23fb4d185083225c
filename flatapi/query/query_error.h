// The failures a query raises itself.
#pragma once

#include "vcl/exceptions.h"

namespace flatapi {

class EVantorQueryError : public vcl::EDatabaseError {
 public:
  using vcl::EDatabaseError::EDatabaseError;
};

}  // namespace flatapi
