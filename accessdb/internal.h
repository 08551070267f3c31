// Included by every header of the engine's layers (file, format, page,
// record, index, table, query, sql, write). Outside the engine only the
// public headers in accessdb/include/accessdb/ may be used: the engine's
// own target, its tool, tests and benchmarks define ACCESSDB_INTERNAL
// (target accessdb_internals); anything else that reaches a layer's header
// stops here.
#pragma once

#ifndef ACCESSDB_INTERNAL
#error "An engine-internal header: include only the public headers accessdb/*.h (accessdb/include/accessdb/)."
#endif
