// How the library makes SQL queries. A build of the library without the
// query dataset has no factory: kr_sql_InitQuery then fails with a text that
// says why, and no query handle exists.
#pragma once

#include <functional>
#include <memory>

#include "query/sql_query.h"

namespace flatapi {

using QueryFactory = std::function<std::unique_ptr<SqlQuery>()>;

// The factory this build of the library was made with; empty when none.
QueryFactory builtInQueryFactory();

inline constexpr char kNoQueryDataset[] =
    "libmxex7.so has no SQL query dataset: SQL queries cannot be made";

}  // namespace flatapi
