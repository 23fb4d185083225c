// How the library makes SQL queries: the built-in factory makes query
// datasets (query_dataset.h); tests hand in stand-ins. A library state
// without a factory refuses kr_sql_InitQuery with a text that says why.
#pragma once

#include <functional>
#include <memory>

#include "query/sql_query.h"

namespace flatapi {

using QueryFactory = std::function<std::unique_ptr<SqlQuery>()>;

// The factory of query datasets.
QueryFactory builtInQueryFactory();

inline constexpr char kNoQueryDataset[] =
    "libmxex7.so has no SQL query dataset: SQL queries cannot be made";

}  // namespace flatapi
