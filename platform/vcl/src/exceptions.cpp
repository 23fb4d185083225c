/*
 * Throws the library's abort and database errors, prefixing the component's name and a colon when
 * it has one.
 */
#include "vcl/exceptions.h"

#include "vcl/component.h"

namespace vcl {

void Abort() { throw EAbort(); }

void DatabaseError(const std::string& message, const TComponent* component) {
  if (component != nullptr && !component->Name().empty()) throw EDatabaseError(component->Name() + ": " + message);
  throw EDatabaseError(message);
}

}  // namespace vcl
