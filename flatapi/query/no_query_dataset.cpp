// This build of the library has no SQL query dataset.
#include "query/query_factory.h"

namespace flatapi {

QueryFactory builtInQueryFactory() { return {}; }

}  // namespace flatapi
